# Tests here open report files that lead to /dev/full, and a report file
# takes an exclusive lock on what it opens: the lock is on the one device
# of the whole machine, so these programs never run side by side.
list(APPEND _props RESOURCE_LOCK dev_full)
