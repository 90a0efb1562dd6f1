// What the end-to-end tests of the morv program share: running it with an argument vector (no
// shell in between) and reading what a session left behind.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace morvtest {

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Where a session's standard input comes from.
enum class Input { Pipe, File, Nothing };

struct Session {
    std::string output;  // standard output, and standard error unless it was kept apart
    int status = -1;     // the exit status; -1 when morv did not exit by itself
    std::string errors;  // standard error, when kept apart
};

// Runs the built morv with `arguments` in `folder`, `input` on its standard input, and answers
// what it wrote (standard error apart with `errorsApart`). The input and output files are kept
// in `folder`.
inline Session runMorv(const std::vector<std::string>& arguments, const std::string& input,
                       const std::filesystem::path& folder, Input how = Input::Pipe,
                       bool errorsApart = false) {
    const std::filesystem::path in = folder / "input.txt";
    const std::filesystem::path out = folder / "output.txt";
    const std::filesystem::path err = folder / "errors.txt";
    const std::string errName = err.string();
    std::ofstream(in, std::ios::binary) << input;
    const std::string program = (std::filesystem::path(MV_BIN_DIR) / "morv").string();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string inName = how == Input::File ? in.string() : "/dev/null";
    const std::string outName = out.string();
    const std::string folderName = folder.string();

    int pipeEnds[2] = {-1, -1};
    if (how == Input::Pipe && pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        const int source = how == Input::Pipe ? pipeEnds[0] : open(inName.c_str(), O_RDONLY);
        const int sink = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errors = errorsApart ? open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : sink;
        if (source < 0 || sink < 0 || errors < 0 || chdir(folderName.c_str()) != 0 || dup2(source, 0) < 0 ||
            dup2(sink, 1) < 0 || dup2(errors, 2) < 0) {
            _exit(127);
        }
        if (how == Input::Pipe) {
            close(pipeEnds[1]);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (how == Input::Pipe) {
        close(pipeEnds[0]);
        // morv may stop reading early (QUIT): the rest of the input is not wanted then.
        const auto previous = signal(SIGPIPE, SIG_IGN);
        for (std::size_t done = 0; child > 0 && done < input.size();) {
            const ssize_t n = write(pipeEnds[1], input.data() + done, input.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        close(pipeEnds[1]);
        signal(SIGPIPE, previous);
    }
    Session session;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        session.status = WEXITSTATUS(status);
    }
    session.output = readFile(out);
    if (errorsApart) {
        session.errors = readFile(err);
    }
    return session;
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

}  // namespace morvtest
