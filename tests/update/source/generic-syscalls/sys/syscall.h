/* The system call numbers of a 64-bit Linux architecture that has only the
 * generic call table (riscv64; arm64 and loongarch64 differ only in having
 * renameat too), in place of this machine's own, to compile the kill sweep's
 * tracer as those machines do. It has no open, creat, mkdir, rmdir, unlink,
 * rename, link or chmod: only their *at forms. */
/* The C library's guard: its own <sys/syscall.h> stays out, and its
 * <bits/syscall.h>, which turns every __NR_ number the kernel's header
 * defined into a SYS_ name, takes this file for that one. */
#ifndef _SYSCALL_H
#define _SYSCALL_H 1

#include <asm-generic/unistd.h>
#include <bits/syscall.h>

#if defined(SYS_open) || defined(SYS_creat) || defined(SYS_mkdir) || defined(SYS_rmdir) || defined(SYS_unlink) \
    || defined(SYS_rename) || defined(SYS_renameat) || defined(SYS_link) || defined(SYS_chmod)
#error "this machine's own call numbers came in: not the generic table"
#endif
#if !defined(SYS_openat) || !defined(SYS_renameat2) || !defined(SYS_unlinkat) || !defined(SYS_linkat)
#error "the generic table lacks its *at calls"
#endif

#endif
