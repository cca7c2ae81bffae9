#include "quirnet-cmd/cmd_tail.h"

#include "dosnames/dosname.h"

namespace cmd {

bool IsNulDevice(const std::string& word) { return dosname::SameName(word, "NUL"); }

CmdTail ParseTail(const std::vector<std::string>& words) {
    CmdTail tail;
    std::size_t i = 0;
    while (i < words.size() && words[i].empty()) ++i;
    if (i == words.size() || !dosname::SameName(words[i], "/c")) {
        tail.Error = "usage: quirnet-cmd /c PROGRAM [ARG ...] [> FILE] [>> FILE] [< FILE]";
        return tail;
    }
    for (++i; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.empty()) continue;
        if (w[0] == '<' || w[0] == '>') {
            bool append = w.size() >= 2 && w[0] == '>' && w[1] == '>';
            std::size_t op = append ? 2 : 1;
            std::string file = w.substr(op);
            if (!file.empty() && (file[0] == '<' || file[0] == '>')) {
                tail.Error = "syntax error: " + w;
                return tail;
            }
            if (file.empty()) {
                while (++i < words.size() && words[i].empty()) {}
                if (i == words.size() || words[i][0] == '<' || words[i][0] == '>') {
                    tail.Error = "syntax error: " + w.substr(0, op) + " without a file name";
                    return tail;
                }
                file = words[i];
            }
            if (w[0] == '<') {
                tail.InputFile = file;
            } else {
                tail.OutputFile = file;
                tail.Append = append;
            }
        } else if (tail.Program.empty()) {
            tail.Program = w;
        } else {
            tail.Args.push_back(w);
        }
    }
    if (tail.Program.empty()) tail.Error = "no program named after /c";
    return tail;
}

}  // namespace cmd
