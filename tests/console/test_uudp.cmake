# This program binds the console's fixed port 1501 (and 1501 of loopback
# peers), as the whole-program tests do: never side by side with them.
list(APPEND _props RESOURCE_LOCK kelvora_udp_1501)
