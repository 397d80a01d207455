// SPDX-License-Identifier: MIT
// What opening a stream on a descriptor, and closing it, ask of the system:
// the C library's fcntl and close on the POSIX hosts (posix.cpp), the C
// runtime's calls on Windows (windows.cpp). Each gives back 0 or an error
// number, and leaves errno as it was.
#ifndef TAV_SRC_DESCRIPTOR_DESCRIPTOR_H
#define TAV_SRC_DESCRIPTOR_DESCRIPTOR_H

namespace tav::descriptor {

// 0 where the descriptor is open and its access lets a stream write to it,
// and also read from it for a mode of update ("+"); otherwise EBADF or
// EINVAL.
int check_access(int descriptor, bool update);

// Makes every write go to the end of the file (mode "a").
int set_append(int descriptor);

// Closes the descriptor in a child that runs another program (mode "e").
int set_close_on_exec(int descriptor);

int close(int descriptor);

} // namespace tav::descriptor

#endif // TAV_SRC_DESCRIPTOR_DESCRIPTOR_H
