#pragma once

// Declares the 50 tests of the chatty workload with DECLARE(N), for N from 00 to 49. Kept out of
// clang-format, which does not settle on one layout for these lists.
// clang-format off
#define CHATTY_TENS(DECLARE, tens) \
  DECLARE(tens##0) DECLARE(tens##1) DECLARE(tens##2) DECLARE(tens##3) DECLARE(tens##4) \
  DECLARE(tens##5) DECLARE(tens##6) DECLARE(tens##7) DECLARE(tens##8) DECLARE(tens##9)
#define CHATTY_FIFTY(DECLARE) \
  CHATTY_TENS(DECLARE, 0) CHATTY_TENS(DECLARE, 1) CHATTY_TENS(DECLARE, 2) \
  CHATTY_TENS(DECLARE, 3) CHATTY_TENS(DECLARE, 4)
// clang-format on
