// The shared corpus's MANIFEST.tsv, as the corpus tests need it.
#ifndef JX_TESTS_CORPUSMANIFEST_H
#define JX_TESTS_CORPUSMANIFEST_H

#include <fstream>
#include <map>
#include <sstream>
#include <string>

// File name -> password (empty for none), one entry a file listed; empty without a manifest.
inline std::map<std::string, std::string> readCorpusPasswords(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::ifstream in(dir + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line); // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, pages, bytes, sha, password;
        std::getline(fields, name, '\t');
        std::getline(fields, pages, '\t');
        std::getline(fields, bytes, '\t');
        std::getline(fields, sha, '\t');
        std::getline(fields, password, '\t');
        if (!name.empty()) {
            files[name] = password;
        }
    }
    return files;
}

#endif
