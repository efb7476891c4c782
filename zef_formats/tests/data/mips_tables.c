/* Named data objects of a small MIPS executable. The executable reader's tests
   read them back by name and compare every symbol with readelf's listing, so
   each object here has its expected bytes in elf_toolchain_test.cpp. */

const unsigned int word_table[4] = {0x11223344u, 0xDEADBEEFu, 0u, 0xFFFFFFFFu};
float speed_table[3] = {1.0f, -2.5f, 0.125f};
unsigned char odd_bytes[5] = {1, 2, 3, 4, 5};
const char greeting[] = "zef";
short flag_word = -2;
static const short angles[3] __attribute__((used)) = {-1, 2, -3};

/* Sized but not file-backed (.bss and .sbss), and an object of size zero. */
int counters[8];
int small_counter;
int no_items[0];

/* A function-local static gets a dotted name such as diff_mul_tab.0. */
const int* difficulty_row(int level) {
  static const int diff_mul_tab[3][2] = {{100, 110}, {120, 130}, {140, 150}};
  return diff_mul_tab[level];
}

void __start(void) {
  for (;;) {
  }
}
