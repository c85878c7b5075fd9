#pragma once

// One of the run-time libraries (libQuillet.so, libSarnowe.so, libPelmard.so)
// loaded the way the engine loads it: dlopen from the program folder, entries
// found by name. Also lists the code symbols the library exports, for the
// tests that check it exports its C entries and nothing else.

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

class OutsideLibrary {
public:
    // `file` is the file name in BRIVANE_BIN_DIR, e.g. "libQuillet.so".
    explicit OutsideLibrary(const std::string& file)
        : m_path(std::string(BRIVANE_BIN_DIR) + "/" + file)
    {
        // Kept mapped after dlclose: the libraries run on OpenMP, whose worker
        // threads live until the process ends; a test program that does not
        // use OpenMP itself would otherwise unmap libgomp under them at exit.
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle)
            m_error = dlerror();
    }
    ~OutsideLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    OutsideLibrary(const OutsideLibrary&) = delete;
    OutsideLibrary& operator=(const OutsideLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    void* symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }
    template <typename F> F entry(const char* name) const { return reinterpret_cast<F>(symbol(name)); }

    // The code symbols of the dynamic symbol table (nm -D --defined-only:
    // types T, W and i); empty when nm cannot run.
    std::set<std::string> exportedCode() const
    {
        std::set<std::string> code;
        const std::string command = "nm -D --defined-only " + m_path;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return code;
        char line[1024];
        while (fgets(line, sizeof line, pipe)) {
            char type = 0;
            char name[900] = {0};
            if (std::sscanf(line, "%*s %c %899s", &type, name) == 2 && (type == 'T' || type == 'W' || type == 'i'))
                code.insert(name);
        }
        pclose(pipe);
        return code;
    }

private:
    std::string m_path;
    void* m_handle = nullptr;
    std::string m_error;
};
