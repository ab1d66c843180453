#pragma once
// The ICMP helper run directly, as anyone on the machine may run it: some
// bytes on its input, which then ends; its start line, answers and status.
#include "platform/linux/HelperProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ps::lab {

// ICMP echo requests this network namespace has sent so far.
// The echo requests this namespace has sent, ICMP and ICMPv6.
inline long outEchos() {
    long sent = -1;
    std::ifstream f("/proc/net/snmp");
    std::string names, values;
    while (sent < 0 && std::getline(f, names) && std::getline(f, values)) {
        if (names.rfind("Icmp:", 0) != 0) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value) {
            if (name == "OutEchos") sent = std::stol(value);
        }
    }
    std::ifstream f6("/proc/net/snmp6");
    std::string name;
    long value = 0;
    while (f6 >> name >> value) {
        if (name == "Icmp6OutEchos") return sent + value;
    }
    return sent;
}

struct HelperRun {
    bool exited = false;
    int status = -1;  // exit status, or the signal when it did not exit
    std::string line;
    std::vector<helper::Answer> answers;
    bool trailingBytes = false;  // output that is no whole answer
    double elapsedMs = 0;
};

// Runs `path` with `input`; `closedStdin` starts it without descriptor 0,
// `nofile` (when not 0) under that limit of open descriptors.
// Bounded: a helper still running after 15 s is killed.
inline HelperRun runHelper(const std::string& path, const std::vector<std::uint8_t>& input,
                           const std::vector<std::string>& args = {}, bool closedStdin = false, int nofile = 0) {
    signal(SIGPIPE, SIG_IGN);
    HelperRun r;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (closedStdin) {
        posix_spawn_file_actions_addclose(&files, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
    }
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    const std::string limit = "--nofile=" + std::to_string(nofile);
    std::vector<char*> argv;
    if (nofile > 0) argv = {const_cast<char*>("/usr/bin/prlimit"), const_cast<char*>(limit.c_str())};
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&files);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return r;
    }
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += std::size_t(n);
    }
    close(in[1]);
    std::vector<std::uint8_t> output;
    std::uint8_t buf[4096];
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &t1);
        const double ms = double(t1.tv_sec - t0.tv_sec) * 1e3 + double(t1.tv_nsec - t0.tv_nsec) / 1e6;
        if (ms > 15000) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        output.insert(output.end(), buf, buf + n);
    }
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    r.elapsedMs = double(t1.tv_sec - t0.tv_sec) * 1e3 + double(t1.tv_nsec - t0.tv_nsec) / 1e6;
    r.exited = WIFEXITED(st);
    r.status = r.exited ? WEXITSTATUS(st) : WTERMSIG(st);
    std::size_t at = 0;
    const auto newline = std::find(output.begin(), output.end(), '\n');
    if (newline != output.end()) {
        r.line.assign(output.begin(), newline);
        at = std::size_t(newline - output.begin()) + 1;
    }
    helper::Bytes rest = helper::Bytes(output).subspan(at);
    while (!rest.empty()) {
        const auto d = helper::decodeAnswer(rest);
        if (d.status != helper::Decode::Accepted) {
            r.trailingBytes = true;
            break;
        }
        r.answers.push_back(d.answer);
        rest = rest.subspan(d.size);
    }
    return r;
}

}  // namespace ps::lab
