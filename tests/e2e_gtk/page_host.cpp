// brovanite-e2e-page-host PAGE LOG: a host for end-to-end tests that serves one page itself, as a
// real host does: on the port the shell offers in PORT (any free port when that one cannot be
// bound), announcing the address in its ready line. It appends to LOG "offered <PORT>",
// "bound <port>" and "request <target>" for each request, and ends when its input ends.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "tests/e2e_gtk/page_server.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brovanite-e2e-page-host PAGE LOG\n");
    return 2;
  }
  std::ostringstream page;
  page << std::ifstream(argv[1], std::ios::binary).rdbuf();
  const std::string log_path = argv[2];
  std::mutex log_mu;
  auto log = [&](const std::string& line) {
    std::lock_guard lock(log_mu);
    std::ofstream(log_path, std::ios::app) << line << "\n";
  };

  const char* offered = std::getenv("PORT");
  log(std::string("offered ") + (offered ? offered : ""));
  int wanted = offered ? std::atoi(offered) : 0;
  auto on_request = [&](const std::string& target) { log("request " + target); };
  auto server = e2e_gtk::PageServer::start(page.str(), wanted, on_request);
  if (!server && wanted != 0) server = e2e_gtk::PageServer::start(page.str(), 0, on_request);
  if (!server) {
    std::fprintf(stderr, "page host: cannot listen on 127.0.0.1\n");
    return 1;
  }
  log("bound " + std::to_string(server->port()));
  std::cout << "BROVANITE_READY " << server->url() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::fflush(stdout);
  std::_Exit(0);  // the connections' threads may still wait for a request: no tear-down
}
