// Seeds the backend's sample archive into the folder given (emptied first). The build runs it once, and the
// tests that serve the sample archive copy the folder (support/SampleArchiveCopy.h) instead of generating the
// archive again, pictures and all, in every test process.
//
// With --photo SEED WIDTH HEIGHT it writes one of the archive's kind of sample photos to standard output
// instead (tools/make-sample-photos makes the desktop's sample pictures with it).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "JpegWriter.h"
#include "SampleArchive.h"
#include "Service.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--photo") {
        unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
        if (width < 16 || height < 16 || width > 8192 || height > 8192) {
            std::cerr << "murvel-seed-sample-archive: a photo is 16 to 8192 pixels a side\n";
            return 2;
        }
        std::cout << backend::JpegWriter::photo(width, height, seed);
        return std::cout ? 0 : 1;
    }
    if (argc != 2) {
        std::cerr << "Usage: murvel-seed-sample-archive DIR\n       murvel-seed-sample-archive --photo SEED "
                     "WIDTH HEIGHT\n";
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
