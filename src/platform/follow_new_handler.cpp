// An object of its own, which only the libraries that hold their own C++ runtime link, by the name below.

#include "platform/new_handler.h"

extern "C" const bool tarv_follows_process_new_handler = (tarv::platform::follow_process_new_handler(), true);
