/*
 * Starts qlxconv with fork and execv and passes its standard input, output and errors through
 * files in the sandbox, so a large output cannot stall it on a full pipe. A run writes the input
 * file, spawns, then waits and reads the files back; start and finish split that for tests that
 * act while it runs. The file names are fixed, so a new spawn truncates the previous error text,
 * and finish must come before the next start if that text matters.
 */
#include "qlxconv_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>

namespace qlxt_cli {

namespace {

constexpr const char* kOutName = ".runner-stdout";
constexpr const char* kErrName = ".runner-stderr";
constexpr const char* kInName = ".runner-stdin";

// Runs in the forked child, hence _exit, which skips the exit handlers and buffered output copied
// from the test process.
void redirect(const std::string& path, int flags, int fd) {
    int f = open(path.c_str(), flags, 0600);
    if (f < 0) _exit(127);
    dup2(f, fd);
    close(f);
}

}  // namespace

Sandbox::Sandbox() {
    mkdir(tmp().c_str(), 0700);
}

std::vector<std::string> Sandbox::leftovers() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tmp(), ec))
        names.push_back(e.path().filename().string());
    return names;
}

pid_t Sandbox::spawn(const std::vector<std::string>& args, const std::string& in_path) const {
    std::vector<std::string> argv_s = {QLXCONV_PATH};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::string out = stdout_path_.empty() ? file(kOutName) : stdout_path_;
    std::string err = file(kErrName), tmpdir = tmp();
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir().c_str()) != 0) _exit(127);
    // Only the child's copy of the environment changes, not the test's. The env_ entries come
    // second, so a test can replace even TMPDIR.
    setenv("TMPDIR", tmpdir.c_str(), 1);
    for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
    redirect(in_path, O_RDONLY, STDIN_FILENO);
    redirect(out, O_WRONLY | O_CREAT | (stdout_path_.empty() ? O_TRUNC : 0), STDOUT_FILENO);
    redirect(err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    std::vector<char*> argv;
    // The pointers lead into argv_s, whose strings must stay unchanged until execv.
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void Sandbox::set_env(const std::string& name, const std::string& value) {
    env_.emplace_back(name, value);
}

Result Sandbox::run(const std::vector<std::string>& args, const std::string& stdin_bytes) const {
    qt::write_file(file(kInName), stdin_bytes);
    return finish(spawn(args, file(kInName)));
}

pid_t Sandbox::start(const std::vector<std::string>& args) const {
    return spawn(args, "/dev/null");
}

Result Sandbox::finish(pid_t pid) const {
    int raw = 0;
    Result r;
    struct rusage usage {};
    // wait4 reports the usage of this one child, not of all together. If it fails, status stays
    // -1; a child ended by signal 9 gives 137.
    if (wait4(pid, &raw, 0, &usage) == pid) {
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        r.peak_kib = usage.ru_maxrss;
    }
    r.out = stdout_path_.empty() ? read_text(file(kOutName)) : "";
    r.err = read_text(file(kErrName));
    return r;
}

std::string Sandbox::err_so_far() const {
    return read_text(file(kErrName));
}

std::vector<std::string> private_dirs(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(".qlxconv-", 0) == 0) names.push_back(name);
    }
    return names;
}

::testing::AssertionResult contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\n  expected to find: \"" << part << "\"\n  in: \"" << text << "\"";
}

std::string example(const std::string& name) {
    return std::string(QLX26T_SOURCE_DIR) + "/examples/" + name;
}

std::string read_text(const std::string& path) {
    qt::Bytes b = qt::read_file(path);
    return std::string(b.begin(), b.end());
}

qt::Bytes bytes_of(const std::string& text) {
    return qt::Bytes(text.begin(), text.end());
}

std::string gzip(const std::string& bytes) {
    z_stream z{};
    // Adding 16 to MAX_WBITS selects a gzip wrapper instead of a zlib one.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The single call with Z_FINISH must take all the input, so the buffer is sized to the bound
    // up front; total_out then cuts off the unused rest.
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace qlxt_cli
