#pragma once
// A test of the quendra command line on private folders (see privateFolders): env holds
// the environment the runs get over this process's, and run() runs quendra with it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/test_support.h"

namespace quendra::test {

class CliTest : public ::testing::Test {
protected:
    TempDir dir;
    std::map<std::string, std::string> env = privateFolders(dir.path());

    CliResult run(std::vector<std::string> args, CliRun how = {}) {
        how.env.insert(env.begin(), env.end());
        return runQuendra(std::move(args), how);
    }
};

}  // namespace quendra::test
