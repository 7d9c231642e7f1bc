// Windows-style share modes between disk streams, kept with open file
// description locks so they hold across threads and processes alike.
#pragma once

namespace peru::win32 {

// Claims the share of one open: access bit 0 read, bit 1 write; share 0
// admits nobody else, 1 other readers, 2 readers and writers. A new open
// is refused when it wants what an existing open does not share, or
// shares less than an existing open already has. 0, EBUSY when refused,
// or another errno. lockFd receives a descriptor to close with the stream
// (-1 when fd itself holds the claim); file systems without locks give 0
// and no guard.
int claimFileShare(int fd, bool fdReadable, int access, int share, int& lockFd);

}  // namespace peru::win32
