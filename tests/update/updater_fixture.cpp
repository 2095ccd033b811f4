/*
 * Defines the storage for the suite's shared server and signing key.
 */
#include "updater_fixture.h"

std::unique_ptr<update_testing::TestServer> UpdaterServerTest::server_;
std::unique_ptr<update_testing::SigningKey> UpdaterServerTest::key_;
