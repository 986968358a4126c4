// Makes the finding its argument names, so that a test can see how the sanitizers end a program:
// "overflow" (undefined behaviour), "heap" (a read past a heap block), "leak" (memory never freed).
// Without sanitizers it does nothing harmful and ends with 0.

#include <climits>
#include <cstdio>
#include <cstring>

// Where the leaked block was held; set back to null, so nothing holds it at exit.
char* volatile g_pLost = nullptr;

int main(int argc, char** argv)
{
    const char* pWhat = argc > 1 ? argv[1] : "";
    if (std::strcmp(pWhat, "overflow") == 0) {
        volatile int iValue = INT_MAX;
        iValue = iValue + argc;
        std::printf("%d\n", iValue);
    } else if (std::strcmp(pWhat, "heap") == 0) {
        char* pBlock = new char[4]();
        volatile char c = pBlock[argc + 2];
        std::printf("%d\n", c);
        delete[] pBlock;
    } else if (std::strcmp(pWhat, "leak") == 0) {
        g_pLost = new char[64];
        g_pLost = nullptr;
    }
    return 0;
}
