// The console's multitap library on the host: a console without a multitap. Ports 0 and 1 are the pad
// ports, 2 and 3 the memory-card ports.
#pragma once

int sceMtapInit();
// 1 = the port was opened for multitap use.
int sceMtapPortOpen(int port);
int sceMtapPortClose(int port);
// Non-zero when a multitap is connected at the port: never here.
int sceMtapGetConnection(int port);
