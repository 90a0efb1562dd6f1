// A batch: the script's lines are the session's input, counted so that a refusal names its line.
#include "app/batch.h"

#include "app/command_line.h"
#include "app/drawing_commands.h"

#include <morvane/drawing.h>
#include <morvane/drawing_file.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <script/script_ui.h>
#include <win32/format.h>
#include <win32/text.h>
#include <win32/ui.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <sstream>

namespace morv {
namespace {

// The files that the drawings run so far saved: none of the others may write over them.
std::vector<std::filesystem::path>& savedByEarlierDrawings() {
    static std::vector<std::filesystem::path> files;
    return files;
}

// Every way out of a drawing's run leaves the host as a fresh start would find it.
struct SessionEnd {
    ~SessionEnd() {
        for (auto& file : takeSavedFiles()) {
            savedByEarlierDrawings().push_back(std::move(file));
        }
        setFilesOfOtherDrawings({});
        forgetDrawing();
        morvane::unloadAllModules();
        morvane::setScriptRunning(false);
    }
};

}  // namespace

DrawingOutcome runScriptOverDrawing(const std::string& script, const std::filesystem::path& scriptName,
                                    const std::filesystem::path& drawing, std::ostream& out,
                                    const std::function<void()>& startHost) {
    std::istringstream in(script);
    frontend::script::ScriptUserInterface ui(in, out, true);
    // The first refused line stops the script; its report, FILE:LINE: reason, is the outcome.
    std::ostringstream refusal;
    ui.stopAtFirstRefusal(scriptName.string(), refusal);
    win32::ScopedUserInterface installed(ui);
    const SessionEnd end;
    forgetDrawing();
    (void)takeSavedFiles();
    (void)takeSaveWarnings();
    setFilesOfOtherDrawings(savedByEarlierDrawings());
    morvane::newDrawing();
    morvane::resetHostState();
    morvane::setCommandVersion(1);
    morvane::setScriptRunning(true);
    if (startHost) {
        startHost();
    }
    if (!openDrawing(drawing)) {
        return {DrawingOutcome::Kind::Failed, morvane::takeLineRefusal().value_or(L"cannot open")};
    }
    const morvane::DrawingUnits before = drawingFileInUse()->units();
    for (;;) {
        const auto line = ui.readLine(L"Command: ");
        if (!line) {
            break;
        }
        if (*line == L"^C") {
            continue;
        }
        bool goOn = true;
        try {
            goOn = runCommandLine(*line);
        } catch (const std::exception& e) {
            morvane::refuseLine(L"The command line failed: " + win32::visibleText(win32::fromUtf8(e.what())));
        }
        if (ui.settleRefusal() || !goOn) {
            break;
        }
    }
    if (std::string report = refusal.str(); !report.empty()) {
        while (!report.empty() && report.back() == '\n') {
            report.pop_back();
        }
        return {DrawingOutcome::Kind::Failed, win32::fromUtf8(report)};
    }
    // What the script saved: the drawing's own file when it changed it, others by name.
    DrawingOutcome outcome;
    const std::vector<std::filesystem::path> savedFiles = takeSavedFiles();
    savedByEarlierDrawings().insert(savedByEarlierDrawings().end(), savedFiles.begin(), savedFiles.end());
    bool savedOwn = false;
    for (const auto& file : savedFiles) {
        std::error_code error;
        if (std::filesystem::equivalent(file, drawing, error) && !error) {
            savedOwn = true;
        } else if (std::find(outcome.savedAs.begin(), outcome.savedAs.end(), file) == outcome.savedAs.end()) {
            outcome.savedAs.push_back(file);
        }
    }
    // A SAVE that changed nothing leaves the drawing unchanged.
    std::error_code error;
    const bool ownInUse = std::filesystem::equivalent(drawingFileInUse()->path(), drawing, error) && !error;
    outcome.savedOwn = savedOwn && (!ownInUse || !(drawingFileInUse()->units() == before));
    outcome.kind = outcome.savedOwn || !outcome.savedAs.empty() ? DrawingOutcome::Kind::Saved
                                                                : DrawingOutcome::Kind::Unchanged;
    // A save that left something out says so in the line, which is all a batch shows.
    std::vector<std::wstring> notes;
    for (std::wstring warning : takeSaveWarnings()) {
        while (!warning.empty() && warning.back() == L'.') {
            warning.pop_back();
        }
        if (std::find(notes.begin(), notes.end(), warning) == notes.end()) {
            notes.push_back(std::move(warning));
        }
    }
    if (drawingChanged()) {
        notes.emplace_back(L"its last changes were not saved");
    }
    for (const auto& note : notes) {
        outcome.detail += (outcome.detail.empty() ? L"" : L"; ") + note;
    }
    return outcome;
}

std::wstring outcomeLine(const std::filesystem::path& drawing, const DrawingOutcome& outcome) {
    std::wstring line = win32::visibleText(win32::fromUtf8(drawing.string())) + L": ";
    switch (outcome.kind) {
        case DrawingOutcome::Kind::Saved:
            line += L"saved";
            for (std::size_t i = 0; i < outcome.savedAs.size(); ++i) {
                line += (i > 0              ? L", "
                         : outcome.savedOwn ? L", and as "
                                            : L" as ") +
                        win32::visibleText(win32::fromUtf8(outcome.savedAs[i].string()));
            }
            break;
        case DrawingOutcome::Kind::Unchanged:
            line += L"unchanged";
            break;
        case DrawingOutcome::Kind::Failed:
            line += L"failed";
            break;
    }
    if (!outcome.detail.empty()) {
        line += (outcome.kind == DrawingOutcome::Kind::Failed ? L": " : L" (") + outcome.detail +
                (outcome.kind == DrawingOutcome::Kind::Failed ? L"" : L")");
    }
    return line;
}

namespace {

// One drawing's run, as the batch reports it.
struct Finished {
    DrawingOutcome outcome;
    std::string transcript;
    bool traceFailed = false;
};

Finished runOne(const Batch& batch, const std::filesystem::path& drawing) {
    Finished done;
    std::ostringstream transcript;
    try {
        done.outcome =
            runScriptOverDrawing(batch.script, batch.scriptName, drawing, transcript, batch.startHost);
    } catch (const std::exception& e) {
        done.outcome = {DrawingOutcome::Kind::Failed,
                        L"the run failed: " + win32::visibleText(win32::fromUtf8(e.what()))};
    }
    done.transcript = transcript.str();
    done.traceFailed = morvane::traceFailed();
    return done;
}

// A run as a child process sends it back: kind, trace flag, own-file flag, detail, NUL, each file
// saved as and a NUL, an empty one, then the transcript. A field added to DrawingOutcome goes here
// and in decode.
std::string encode(const Finished& done) {
    const char kind = done.outcome.kind == DrawingOutcome::Kind::Saved       ? 'S'
                      : done.outcome.kind == DrawingOutcome::Kind::Unchanged ? 'U'
                                                                             : 'F';
    std::string bytes = std::string{kind, done.traceFailed ? '1' : '0', done.outcome.savedOwn ? '1' : '0'} +
                        win32::toUtf8(done.outcome.detail) + '\0';
    for (const auto& file : done.outcome.savedAs) {
        bytes += file.string() + '\0';
    }
    return bytes + '\0' + done.transcript;
}

std::optional<Finished> decode(const std::string& bytes) {
    const auto end = bytes.find('\0', 3);
    if (bytes.size() < 3 || end == std::string::npos ||
        std::string_view("SUF").find(bytes[0]) == std::string::npos) {
        return std::nullopt;
    }
    Finished done;
    done.outcome.kind = bytes[0] == 'S'   ? DrawingOutcome::Kind::Saved
                        : bytes[0] == 'U' ? DrawingOutcome::Kind::Unchanged
                                          : DrawingOutcome::Kind::Failed;
    done.traceFailed = bytes[1] == '1';
    done.outcome.savedOwn = bytes[2] == '1';
    done.outcome.detail = win32::fromUtf8(bytes.substr(3, end - 3));
    std::size_t at = end + 1;
    for (;;) {
        const auto next = bytes.find('\0', at);
        if (next == std::string::npos) {
            return std::nullopt;
        }
        if (next == at) {
            break;
        }
        done.outcome.savedAs.emplace_back(bytes.substr(at, next - at));
        at = next + 1;
    }
    done.transcript = bytes.substr(at + 1);
    return done;
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Prints what has ended, in the order given, and keeps the progress line below it.
class Reporter {
  public:
    explicit Reporter(const Batch& batch) : batch_(batch), done_(batch.drawings.size()) {}
    ~Reporter() { clearProgress(); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void finished(std::size_t index, Finished done) {
        ++count_;
        if (done.outcome.kind == DrawingOutcome::Kind::Failed) {
            ++result_.failed;
        }
        result_.traceFailed = result_.traceFailed || done.traceFailed;
        done_[index] = std::move(done);
        clearProgress();
        for (; next_ < done_.size() && done_[next_]; ++next_) {
            print(batch_.drawings[next_], *done_[next_]);
            done_[next_]->transcript.clear();
        }
        showProgress();
    }

    void start() { showProgress(); }
    BatchResult result() const { return result_; }

  private:
    void print(const std::filesystem::path& drawing, const Finished& done) {
        const std::string line = win32::toUtf8(outcomeLine(drawing, done.outcome)) + '\n';
        if (batch_.transcripts != nullptr) {
            *batch_.transcripts << done.transcript << line;
            batch_.transcripts->flush();
        }
        if (batch_.out != nullptr && batch_.out != batch_.transcripts) {
            *batch_.out << line;
            batch_.out->flush();
        }
        if (batch_.failures != nullptr && done.outcome.kind == DrawingOutcome::Kind::Failed) {
            *batch_.failures << line;
            batch_.failures->flush();
        }
    }

    void showProgress() {
        if (batch_.progress == nullptr || count_ == done_.size()) {
            return;
        }
        shown_ = "morv: " + std::to_string(count_) + " of " + std::to_string(done_.size()) + " done, " +
                 std::to_string(result_.failed) + " failed";
        *batch_.progress << '\r' << shown_;
        batch_.progress->flush();
    }

    // Blanks over the line: a terminal that cannot clear a line still shows it gone.
    void clearProgress() {
        if (shown_.empty()) {
            return;
        }
        *batch_.progress << '\r' << std::string(shown_.size(), ' ') << '\r';
        batch_.progress->flush();
        shown_.clear();
    }

    const Batch& batch_;
    std::vector<std::optional<Finished>> done_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    BatchResult result_;
    std::string shown_;
};

// The files that the drawings running in processes of their own save, in a file they share: a
// save asks under a lock whether another drawing has its file already, and claims it if not.
class SharedClaims {
  public:
    SharedClaims() : file_(std::tmpfile()) {}
    ~SharedClaims() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    SharedClaims(const SharedClaims&) = delete;
    SharedClaims& operator=(const SharedClaims&) = delete;

    // In the process of drawing `index`: whether it may save `target`.
    bool claim(std::size_t index, const std::filesystem::path& target) const {
        if (file_ == nullptr) {
            return true;  // no file to share: the drawings' own checks remain
        }
        const int fd = fileno(file_);
        // Absolute first: a relative name that does not exist yet stays relative otherwise.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(target, error).lexically_normal();
        std::filesystem::path key = std::filesystem::weakly_canonical(absolute, error);
        if (error) {
            key = absolute;
        }
        // Record locks belong to a process, so the children exclude each other on one descriptor.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        while (::fcntl(fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
        }
        std::string claims;
        char buffer[4096];
        ::lseek(fd, 0, SEEK_SET);
        for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            claims.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string mine = std::to_string(index) + '\t' + key.string() + '\n';
        bool free = true;
        std::istringstream lines(claims);
        for (std::string line; std::getline(lines, line);) {
            const auto tab = line.find('\t');
            if (tab != std::string::npos && line.substr(tab + 1) == key.string() && line + '\n' != mine) {
                free = false;
            }
        }
        if (free && claims.find(mine) == std::string::npos) {
            ::lseek(fd, 0, SEEK_END);
            writeAll(fd, mine);
        }
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_SETLK, &lock);
        return free;
    }

  private:
    std::FILE* file_;
};

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string bytes;
};

// Starts the run of one drawing in a process of its own; false when no process could be made.
bool startChild(const Batch& batch, std::size_t index, const SharedClaims& claims, Child& child) {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) {
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[0]);
        setSaveClaim(
            [&claims, index](const std::filesystem::path& target) { return claims.claim(index, target); });
        const Finished done = runOne(batch, batch.drawings[index]);
        morvane::stopTrace();  // its lines are written before the parent reads the result
        _exit(writeAll(ends[1], encode(done)) ? 0 : 1);
    }
    ::close(ends[1]);
    child = {pid, ends[0], index, {}};
    return true;
}

Finished childEnded(Child& child) {
    ::close(child.fd);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (auto done = decode(child.bytes); done && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return std::move(*done);
    }
    Finished failed;
    failed.outcome.kind = DrawingOutcome::Kind::Failed;
    failed.outcome.detail = WIFSIGNALED(status)
                                ? L"its run ended by signal " + std::to_wstring(WTERMSIG(status))
                                : L"its run ended without a report";
    return failed;
}

void runInProcesses(const Batch& batch, Reporter& reporter) {
    const SharedClaims claims;
    std::vector<Child> running;
    std::size_t next = 0;
    while (next < batch.drawings.size() || !running.empty()) {
        while (next < batch.drawings.size() && running.size() < batch.jobs) {
            Child child;
            if (!startChild(batch, next, claims, child)) {
                if (running.empty()) {
                    // Nothing runs that could free a process: this one runs here.
                    reporter.finished(next, runOne(batch, batch.drawings[next]));
                    ++next;
                    continue;
                }
                break;
            }
            running.push_back(std::move(child));
            ++next;
        }
        std::vector<pollfd> ready;
        ready.reserve(running.size());
        for (const Child& child : running) {
            ready.push_back({child.fd, POLLIN, 0});
        }
        if (::poll(ready.data(), ready.size(), -1) < 0) {
            continue;  // a signal; the children go on
        }
        for (std::size_t i = running.size(); i-- > 0;) {
            if (ready[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(running[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                running[i].bytes.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                const std::size_t index = running[i].index;
                Finished done = childEnded(running[i]);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                reporter.finished(index, std::move(done));
            }
        }
    }
}

}  // namespace

BatchResult runBatch(const Batch& batch) {
    savedByEarlierDrawings().clear();  // a new run
    Reporter reporter(batch);
    reporter.start();
    if (batch.jobs <= 1 || batch.drawings.size() <= 1) {
        for (std::size_t i = 0; i < batch.drawings.size(); ++i) {
            reporter.finished(i, runOne(batch, batch.drawings[i]));
        }
    } else {
        runInProcesses(batch, reporter);
    }
    return reporter.result();
}

}  // namespace morv
