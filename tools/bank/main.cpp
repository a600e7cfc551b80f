// shijuan-bank: builds, inspects and checks question banks.
#include <cstdio>

int main() {
    std::fprintf(stderr, "not built yet\n");
    return 1;
}
