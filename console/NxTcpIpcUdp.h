#pragma once
// The socket classes and the UDP worker of the console: the socket wrapper
// TNxBlockSocket behind the interface TNxSocketInterface, the worker-thread
// base TBaseThread, the datagram socket TNxUdpSocket, the worker TNxUdp, and
// the routines StartWinSock and IsNumeric.
#include "console/BaseThread.h"
#include "console/NxBlockSocket.h"
#include "console/NxSocketInterface.h"
#include "console/NxUdp.h"
#include "console/NxUdpSocket.h"
#include "console/SocketRoutines.h"
