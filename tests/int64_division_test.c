/*
 * The 64-bit division helpers of the 32-bit MSVC-dialect DLL
 * (src/msvc_int64_x86.c) against a table of known results: every `/` and `%`
 * below on 64-bit operands compiles to a call of one of them. The
 * multiplication helper, which only cl.exe calls, is called by name. Edge cases:
 * signs, the most negative value, divisors above 2^63 and at 2^32.
 * Prints each wrong row; the exit status is their count.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct {
    int64_t dividend, divisor, quotient, remainder;
} SignedRow;

typedef struct {
    uint64_t dividend, divisor, quotient, remainder;
} UnsignedRow;

/* volatile: the compiler must not work the results out itself. */
static volatile const SignedRow signed_rows[] = {
    {7LL, 2LL, 3LL, 1LL},
    {-7LL, 2LL, -3LL, -1LL},
    {7LL, -2LL, -3LL, 1LL},
    {-7LL, -2LL, 3LL, -1LL},
    {INT64_MIN, 1LL, INT64_MIN, 0LL},
    {INT64_MIN, 7LL, -1317624576693539401LL, -1LL},
    {INT64_MAX, -1LL, -INT64_MAX, 0LL},
    {INT64_MAX, 4611686018427387909LL, 1LL, 4611686018427387898LL},
    {123456789012345678LL, 10000000LL, 12345678901LL, 2345678LL},
    {-5LL, 1099511627776LL, 0LL, -5LL},
    {1000000000000000000LL, 3LL, 333333333333333333LL, 1LL},
};

static volatile const UnsignedRow unsigned_rows[] = {
    {UINT64_MAX, 1ULL, UINT64_MAX, 0ULL},
    {UINT64_MAX, UINT64_MAX, 1ULL, 0ULL},
    {UINT64_MAX, 9223372036854775809ULL, 1ULL, 9223372036854775806ULL},
    {9223372036854775808ULL, 3ULL, 3074457345618258602ULL, 2ULL},
    {1ULL, UINT64_MAX, 0ULL, 1ULL},
    {0ULL, 5ULL, 0ULL, 0ULL},
    {18446744073709551614ULL, 4294967296ULL, 4294967295ULL, 4294967294ULL},
    {42949672950000000ULL, 10000000ULL, 4294967295ULL, 0ULL},
    {UINT64_MAX, 4294967297ULL, 4294967295ULL, 0ULL},
};

/* One operation each: a quotient and a remainder of the same operands in one
 * function would share one helper call. */
static __declspec(noinline) int64_t signed_quotient(int64_t a, int64_t b) { return a / b; }
static __declspec(noinline) int64_t signed_remainder(int64_t a, int64_t b) { return a % b; }
static __declspec(noinline) uint64_t unsigned_quotient(uint64_t a, uint64_t b) { return a / b; }
static __declspec(noinline) uint64_t unsigned_remainder(uint64_t a, uint64_t b) { return a % b; }

int64_t __stdcall _allmul(int64_t left, int64_t right);

typedef struct {
    int64_t left, right, product;
} ProductRow;

static volatile const ProductRow product_rows[] = {
    {3LL, 5LL, 15LL},
    {-3LL, 5LL, -15LL},
    {-3LL, -5LL, 15LL},
    {4294967296LL, 4294967296LL, 0LL},
    {4294967295LL, 4294967295LL, -8589934591LL},
    {10000000LL, 1000LL, 10000000000LL},
    {INT64_MAX, 2LL, -2LL},
    {123456789012LL, -98765LL, -12193209766770180LL},
};

static int check_products(void)
{
    int wrong = 0;
    for (size_t i = 0; i < sizeof product_rows / sizeof product_rows[0]; ++i) {
        const int64_t product = _allmul(product_rows[i].left, product_rows[i].right);
        if (product != product_rows[i].product) {
            printf("product row %u: %lld * %lld gave %lld\n", (unsigned)i, product_rows[i].left,
                   product_rows[i].right, product);
            ++wrong;
        }
    }
    return wrong;
}

static int check_signed(void)
{
    int wrong = 0;
    for (size_t i = 0; i < sizeof signed_rows / sizeof signed_rows[0]; ++i) {
        const int64_t a = signed_rows[i].dividend;
        const int64_t b = signed_rows[i].divisor;
        const int64_t quotient = signed_quotient(a, b);
        const int64_t remainder = signed_remainder(a, b);
        if (quotient != signed_rows[i].quotient || remainder != signed_rows[i].remainder) {
            printf("signed row %u: %lld / %lld gave %lld rest %lld\n", (unsigned)i, a, b, quotient, remainder);
            ++wrong;
        }
    }
    return wrong;
}

static int check_unsigned(void)
{
    int wrong = 0;
    for (size_t i = 0; i < sizeof unsigned_rows / sizeof unsigned_rows[0]; ++i) {
        const uint64_t a = unsigned_rows[i].dividend;
        const uint64_t b = unsigned_rows[i].divisor;
        const uint64_t quotient = unsigned_quotient(a, b);
        const uint64_t remainder = unsigned_remainder(a, b);
        if (quotient != unsigned_rows[i].quotient || remainder != unsigned_rows[i].remainder) {
            printf("unsigned row %u: %llu / %llu gave %llu rest %llu\n", (unsigned)i, a, b, quotient, remainder);
            ++wrong;
        }
    }
    return wrong;
}

void __cdecl int64_division_test_start(void)
{
    const int wrong = check_signed() + check_unsigned() + check_products();
    printf("%d wrong\n", wrong);
    exit(wrong);
}
