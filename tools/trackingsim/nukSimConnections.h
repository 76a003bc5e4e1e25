#pragma once

namespace nuksim {

// Shuts down this process's connections accepted on aLocalPort: the one from
// aRemotePort, or with aRemotePort 0 all of them, as a server that goes down
// ends the connections its clients keep open. cpp-httplib hands a server no
// sockets, and its threads wait out a kept connection's keep-alive time
// before they notice a stop.
void ShutDownConnections(int aLocalPort, int aRemotePort = 0);

} // namespace nuksim
