#pragma once

#include <string>

namespace tarv {
class al_stream;
}

namespace tarv::driver {

/// Reads one request, carries it out and sends the answer. False when the conversation is over: the client has gone,
/// or has sent something that is no request, after which nothing that it sends can be understood.
bool dbs_dispatch_request(al_stream& in, al_stream& out);

/// The name under which the requests appear in the checkpoint log.
void dbs_set_checkpoint_name(std::string name);

}  // namespace tarv::driver
