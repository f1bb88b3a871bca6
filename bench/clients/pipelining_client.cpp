// The pipelining client as a process of its own, started as velk is, so
// that both figures count from a process's start: GROUP and the header
// command of every group written at once, the replies read in order.
//   pipelining_client PORT PREFIX COUNT [COMMAND]
// for the groups PREFIX0 ... PREFIX<COUNT-1>, COMMAND "XHDR subject 1-"
// unless given.
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "clients/clients.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        fputs("usage: pipelining_client port prefix count [command]\n", stderr);
        return 2;
    }
    std::string header = std::string(argc == 5 ? argv[4] : "XHDR subject 1-") + "\r\n";
    int groups = atoi(argv[3]);
    bench::PipeliningClient client(atoi(argv[1]));
    std::string line;
    client.readLine(line); // the greeting
    client.write("MODE READER\r\n");
    client.readLine(line);
    std::string commands;
    for (int g = 0; g < groups; ++g)
        commands += "GROUP " + std::string(argv[2]) + std::to_string(g) + "\r\n" + header;
    std::thread writer([&] { client.write(commands); });
    for (int g = 0; g < groups; ++g) {
        client.readLine(line);
        client.readBlock();
    }
    writer.join();
    client.write("QUIT\r\n");
    return 0;
}
