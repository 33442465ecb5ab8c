// Builds the monitor boundary a fresh colour engine starts with (the six faces of the
// default monitor's RGB cube, 25,350 samples through the appearance model) and writes it
// as the C++ source src/colour/start_boundary_data.cpp, so that the plug-in's start
// computes none of it. Floats are written in hexadecimal: the stored values are the
// built ones bit for bit.
//
//   start_boundary OUTPUT.cpp          writes the source
//   start_boundary --check FILE.cpp    exits 1 when FILE.cpp differs from what it would write

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "colour/color_conversions.h"
#include "colour/usegment.h"

namespace {

using namespace quendra::colour;

std::string hex(float v) {
    if (!std::isfinite(v)) throw std::runtime_error("the built boundary holds a value that is not finite");
    char text[32];
    std::snprintf(text, sizeof text, "%af", static_cast<double>(v));
    return text;
}

std::string source() {
    ColourState state;
    const GamutBoundaries built = buildStartUpBoundaries(state);
    std::ostringstream o;
    o << "// Written by tools/start_boundary (the test start_boundary_is_current checks it): the\n"
         "// monitor boundary of a fresh colour engine, hue sector major, and its black lightness.\n"
         "#include \"colour/usegment.h\"\n\n"
         "namespace quendra::colour {\n\n"
         "// hue, elevation, radius, J, a, b, count\n"
         "const std::array<SegmentPoint, kSegments> kStartUpMonitorBoundary{{\n";
    for (const SegmentPoint& p : built.monitor.points)
        o << "    {" << hex(p.hue) << ", " << hex(p.elevation) << ", " << hex(p.radius) << ", " << hex(p.J) << ", "
          << hex(p.a) << ", " << hex(p.b) << ", " << p.count << "},\n";
    o << "}};\n\nconst float kStartUpMonitorBlackJ = " << hex(built.monitorBlackJ) << ";\n\n"
      << "}  // namespace quendra::colour\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const bool check = argc == 3 && std::string(argv[1]) == "--check";
        if (argc != 2 && !check) {
            std::cerr << "usage: start_boundary OUTPUT.cpp | start_boundary --check FILE.cpp\n";
            return 2;
        }
        const std::string text = source();
        if (check) {
            std::ifstream in(argv[2], std::ios::binary);
            const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (stored == text) return 0;
            std::cerr << argv[2] << " is not the boundary the colour engine builds: write it again with start_boundary\n";
            return 1;
        }
        std::ofstream out(argv[1], std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::cerr << "cannot write " << argv[1] << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "start_boundary: " << e.what() << "\n";
        return 1;
    }
}
