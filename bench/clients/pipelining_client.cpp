// The pipelining client as a process of its own, started as velk is, so
// that both figures count from a process's start: GROUP and XHDR of every
// group written at once, the replies read in order.
//   pipelining_client PORT PREFIX COUNT   (groups PREFIX0 ... PREFIX<COUNT-1>)
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "clients/clients.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: pipelining_client port prefix count\n", stderr);
        return 2;
    }
    int groups = atoi(argv[3]);
    bench::PipeliningClient client(atoi(argv[1]));
    std::string line;
    client.readLine(line); // the greeting
    client.write("MODE READER\r\n");
    client.readLine(line);
    std::string commands;
    for (int g = 0; g < groups; ++g)
        commands += "GROUP " + std::string(argv[2]) + std::to_string(g) + "\r\nXHDR subject 1-\r\n";
    std::thread writer([&] { client.write(commands); });
    for (int g = 0; g < groups; ++g) {
        client.readLine(line);
        client.readBlock();
    }
    writer.join();
    client.write("QUIT\r\n");
    return 0;
}
