#pragma once

// Runs a piece of code in a child process traced with ptrace and kills it
// (SIGKILL: no clean-up of any kind, as a crash or a power switch would) the
// moment it enters one chosen "kill point": a system call that changes
// something beneath a given folder or makes it durable (creating, writing,
// truncating, renaming, linking, removing, changing modes, syncing). A run
// without a kill point to stop at lists them all, so that a test can walk
// every one. Needs Linux's PTRACE_GET_SYSCALL_INFO (Linux 5.3 and later, any
// architecture); elsewhere nothing is traced and Outcome::traced is false.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct KillPoint {
    // What the call does, the same whichever form of it the C library
    // calls: "open" (creating or truncating), "mkdir", "rmdir", "unlink",
    // "rename", "link", "chmod", "truncate", "write", "allocate", "sync".
    std::string kind;
    std::string call; // the system call itself: "openat", "renameat2", "pwrite64"...
    // Relative to the folder; the random part of ".brivane-staged-",
    // ".brivane-old-" and ".part-" names is "*", so that runs compare.
    std::string path;

    std::string text() const { return kind + " " + path + " (" + call + ")"; }
};

class SyscallKiller {
public:
    struct Outcome {
        bool traced = false; // false: this system does not let a process trace its child
        bool killed = false; // ended at the kill point
        int exitStatus = -1; // when it ended by itself
        std::vector<KillPoint> points; // entered, in order (the kill point last)
    };

    // Kill points are calls on files beneath `folder`.
    explicit SyscallKiller(const std::string& folder);

    // Runs `body` in a child process, which is killed as it enters kill
    // point number `killAt` (from 1); 0 lets it run to its end.
    Outcome run(const std::function<void()>& body, std::size_t killAt) const;

private:
    std::string m_folder; // canonical
};
