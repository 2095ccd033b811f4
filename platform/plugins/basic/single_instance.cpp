#include "platform/plugins/basic/single_instance.h"

namespace platform {

Plugin single_instance_plugin(SecondInstanceFn on_second_instance) {
  (void)on_second_instance;
  return Plugin{kSingleInstancePluginName, {}, {}};
}

}  // namespace platform
