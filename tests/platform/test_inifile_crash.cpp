// The INI store killed at random moments: a child process keeps registering
// panels and advancing their read positions, reports each write before and
// after it through a pipe, and is killed with SIGKILL; after every kill the
// file must be whole, readable by the store and by another reader, hold
// everything the child had committed, and nothing beyond the one write that
// was under way.
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

constexpr int kKills = 220;

// One report of the child.  Written in one write() of less than PIPE_BUF
// bytes, so reports never interleave or tear.
struct Report {
    enum Phase : std::int32_t { Intent, Commit } phase;
    enum Kind : std::int32_t { Count, Index, Id } kind;
    std::int32_t panel;
    std::int32_t value;
};

std::string IdText(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%012X", 0xA00000 + value);
    return buf;
}

std::string Zar(int n) { return "Zar" + std::to_string(n); }

void Send(int fd, Report r) {
    if (::write(fd, &r, sizeof r) != ssize_t(sizeof r)) ::_exit(3);
}

// The child: the registry's and the event download's writes, as fast as it can.
[[noreturn]] void Child(const std::string& path, int out) {
    try {
        IniFile ini(path);
        int count = ini.ReadInteger("General", "PocetZar", 0);
        std::vector<int> index;
        for (int n = 0; n < count; ++n) index.push_back(ini.ReadInteger(Zar(n), "index", 0));
        std::minstd_rand rng(unsigned(::getpid()));
        auto write = [&](Report::Kind kind, int panel, int value, auto&& op) {
            Send(out, {Report::Intent, kind, panel, value});
            op();
            Send(out, {Report::Commit, kind, panel, value});
        };
        for (;;) {
            if (count == 0 || rng() % 5 == 0) {
                const int n = count;
                write(Report::Count, 0, n + 1, [&] { ini.WriteInteger("General", "PocetZar", n + 1); });
                write(Report::Index, n, 0, [&] { ini.WriteInteger(Zar(n), "index", 0); });
                write(Report::Id, n, n, [&] { ini.WriteString(Zar(n), "id", IdText(n)); });
                ini.UpdateFile();
                ++count;
                index.push_back(0);
            } else {
                const int n = int(rng() % unsigned(count));
                const int v = index[std::size_t(n)] + 1;
                write(Report::Index, n, v, [&] { ini.WriteInteger(Zar(n), "index", v); });
                ini.UpdateFile();
                index[std::size_t(n)] = v;
            }
        }
    } catch (...) {
        ::_exit(2);
    }
}

// What the file holds, by a reader written apart from the store and strict
// about the format: CRLF after every line, "[name]" headers, "key=value" keys.
struct Parsed {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string error;
};

Parsed StrictParse(const std::string& text) {
    Parsed p;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            p.error = "last line without CRLF";
            return p;
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            if (p.sections.count(current)) {
                p.error = "section twice: " + current;
                return p;
            }
            p.sections[current];
            continue;
        }
        std::size_t eq = line.find('=');
        if (current.empty() || eq == std::string::npos || eq == 0) {
            p.error = "bad line: '" + line + "'";
            return p;
        }
        if (!p.sections[current].emplace(line.substr(0, eq), line.substr(eq + 1)).second) {
            p.error = "key twice: " + line;
            return p;
        }
    }
    return p;
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The registry as committed: count, and per panel its index and id.
struct Registry {
    int count = 0;
    std::map<int, int> index;
    std::map<int, int> id;
};

Registry FromFile(const std::string& path) {
    IniFile ini(path);
    Registry r;
    r.count = ini.ReadInteger("General", "PocetZar", 0);
    for (const std::string& s : ini.ReadSections()) {
        if (s.rfind("Zar", 0) != 0) continue;
        const int n = std::stoi(s.substr(3));
        if (ini.ValueExists(s, "index")) r.index[n] = ini.ReadInteger(s, "index", -1);
        if (ini.ValueExists(s, "id")) r.id[n] = int(std::stoul(ini.ReadString(s, "id", "0"), nullptr, 16)) - 0xA00000;
    }
    return r;
}

void Apply(Registry& r, const Report& rep) {
    switch (rep.kind) {
    case Report::Count: r.count = rep.value; break;
    case Report::Index: r.index[rep.panel] = rep.value; break;
    case Report::Id: r.id[rep.panel] = rep.value; break;
    }
}

bool PythonReads(const std::string& path, std::size_t& sections) {
    const std::string cmd =
        "python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
        "c.read_file(open(sys.argv[1],newline='')); print(len(c.sections()))\" " + path + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    const int rc = ::pclose(p);
    if (!got || rc != 0) return false;
    sections = std::size_t(std::strtoul(buf, nullptr, 10));
    return true;
}

class IniFileCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "inicrash-XXXXXX").string();
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir = t;
        path = (dir / "VZ2.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

TEST_F(IniFileCrashTest, KilledWritersLeaveAWholeFileWithEveryCommittedWrite) {
    const bool python = std::system("python3 -c 'import configparser' >/dev/null 2>&1") == 0;
    std::mt19937 rng(20240611u);
    Registry model;  // what the file held after the last kill
    int landedNew = 0, landedOld = 0, leftovers = 0;
    std::set<pid_t> killed;
    std::set<std::string> seen;

    for (int round = 0; round < kKills; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            Child(path, fds[1]);
        }
        ::close(fds[1]);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);

        // Kill it after a few committed writes and a random part of the next.
        std::vector<Report> reports;
        auto drain = [&] {
            Report r;
            ssize_t n;
            while ((n = ::read(fds[0], &r, sizeof r)) == ssize_t(sizeof r)) reports.push_back(r);
            return n;
        };
        const int commitsFirst = int(rng() % 6);
        const auto extra = std::chrono::microseconds(rng() % 1500);
        auto commits = [&] {
            int c = 0;
            for (const Report& r : reports) c += r.phase == Report::Commit;
            return c;
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (commits() < commitsFirst && std::chrono::steady_clock::now() < giveUp) drain();
        const bool wrote = commits() >= commitsFirst;
        const auto until = std::chrono::steady_clock::now() + extra;
        while (wrote && std::chrono::steady_clock::now() < until) drain();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(wrote) << "the child did not write";
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
        ::fcntl(fds[0], F_SETFL, 0);
        while (drain() > 0) {}
        ::close(fds[0]);

        // What the child committed, and the one write it may have had under way.
        Registry committed = model;
        std::optional<Report> underWay;
        for (const Report& r : reports) {
            if (r.phase == Report::Intent) {
                underWay = r;
            } else {
                Apply(committed, r);
                underWay.reset();
            }
        }
        Registry ahead = committed;
        if (underWay) Apply(ahead, *underWay);

        // The file is whole and readable by both readers.
        const std::string text = Get(path);
        if (committed.count > 0) {
            ASSERT_FALSE(text.empty()) << "round " << round;
        }
        const Parsed parsed = StrictParse(text);
        ASSERT_TRUE(parsed.error.empty()) << "round " << round << ": " << parsed.error;
        const Registry found = FromFile(path);
        EXPECT_EQ(IniFile(path).SectionCount(), parsed.sections.size());
        if (python && round % 40 == 0) {
            std::size_t n = 0;
            ASSERT_TRUE(PythonReads(path, n)) << "round " << round;
            EXPECT_EQ(n, parsed.sections.size());
        }

        // Everything committed is there; nothing beyond the write under way.
        auto sameAs = [&](const Registry& r) {
            return found.count == r.count && found.index == r.index && found.id == r.id;
        };
        const bool isCommitted = sameAs(committed), isAhead = underWay && sameAs(ahead);
        ASSERT_TRUE(isCommitted || isAhead)
            << "round " << round << ": PocetZar " << found.count << " (committed " << committed.count
            << "), panels in file " << found.index.size() << " (committed " << committed.index.size() << ")";
        if (underWay) ++(isAhead && !isCommitted ? landedNew : landedOld);
        model = found;

        // A write killed between naming its complete temporary file and the
        // rename leaves that file behind, until a later writer removes it;
        // nothing else may be left.
        killed.insert(pid);
        int present = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name == "VZ2.ini") continue;
            ASSERT_EQ(name.rfind("VZ2.ini.~", 0), 0u) << "round " << round << ": " << name;
            ASSERT_TRUE(killed.count(std::stoi(name.substr(9)))) << "round " << round << ": " << name;
            if (!seen.count(name)) ++leftovers;
            seen.insert(name);
            ++present;
        }
        EXPECT_LE(present, 3) << "round " << round;
    }
    IniFile(path).WriteInteger("General", "Adr", 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    std::printf("kills %d, under way: %d on disk, %d not; temporary files left %d; panels %d\n", kKills,
                landedNew, landedOld, leftovers, model.count);
    EXPECT_GT(model.count, 0);
}

} // namespace
