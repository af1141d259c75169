// Seeds the backend's sample archive into the folder given (emptied first). The build runs it once, and the
// tests that serve the sample archive copy the folder (support/SampleArchiveCopy.h) instead of generating the
// archive again, pictures and all, in every test process.
#include <filesystem>
#include <iostream>

#include "SampleArchive.h"
#include "Service.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: murvel-seed-sample-archive DIR\n";
        return 2;
    }
    try {
        std::filesystem::remove_all(argv[1]);
        backend::Service service(argv[1]);  // the archive, its content key and the certificates
        backend::SampleArchive::fill(service.commands());
    } catch (const std::exception& e) {
        std::cerr << "murvel-seed-sample-archive: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
