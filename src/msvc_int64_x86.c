/*
 * The 64-bit division (and, for cl.exe, multiplication) helpers that
 * MSVC-compatible compilers call on 32-bit x86 (the static part of a C
 * runtime brings them; the DLL links none).
 * Arguments and result as __stdcall, under the plain names the compilers
 * call.
 *
 * Binary long division on the 32-bit halves: cl.exe would call further
 * helpers for 64-bit shifts by a variable count. Speed does not matter here:
 * only the sleep's top-up divides.
 */
#include <stdint.h>

#pragma comment(linker, "/alternatename:__alldiv=__alldiv@16")
#pragma comment(linker, "/alternatename:__allrem=__allrem@16")
#pragma comment(linker, "/alternatename:__aulldiv=__aulldiv@16")
#pragma comment(linker, "/alternatename:__aullrem=__aullrem@16")
#pragma comment(linker, "/alternatename:__allmul=__allmul@16")

typedef union {
    uint64_t whole;
    struct {
        uint32_t low;
        uint32_t high;
    } half;
} Word64;

static uint32_t bit_of(Word64 value, int bit)
{
    return bit >= 32 ? (value.half.high >> (bit - 32)) & 1u : (value.half.low >> bit) & 1u;
}

static void set_bit(Word64 *value, int bit)
{
    if (bit >= 32) {
        value->half.high |= 1u << (bit - 32);
    } else {
        value->half.low |= 1u << bit;
    }
}

/* The divisor must not be zero (the callers' never is). */
static uint64_t divide_unsigned(uint64_t dividend, uint64_t divisor, uint64_t *remainder)
{
    const Word64 numerator = {dividend};
    Word64 quotient = {0};
    Word64 rest = {0};
    /* rest stays below the divisor, and before the last shift it holds at
     * most the dividend's upper 63 bits: the shift never loses a bit. */
    for (int bit = 63; bit >= 0; --bit) {
        rest.half.high = (rest.half.high << 1) | (rest.half.low >> 31);
        rest.half.low = (rest.half.low << 1) | bit_of(numerator, bit);
        if (rest.whole >= divisor) {
            rest.whole -= divisor;
            set_bit(&quotient, bit);
        }
    }
    *remainder = rest.whole;
    return quotient.whole;
}

static uint64_t magnitude(int64_t value)
{
    return value < 0 ? 0u - (uint64_t)value : (uint64_t)value;
}

uint64_t __stdcall _aulldiv(uint64_t dividend, uint64_t divisor)
{
    uint64_t remainder;
    return divide_unsigned(dividend, divisor, &remainder);
}

uint64_t __stdcall _aullrem(uint64_t dividend, uint64_t divisor)
{
    uint64_t remainder;
    divide_unsigned(dividend, divisor, &remainder);
    return remainder;
}

/* C's rules: the quotient rounds toward zero, the remainder takes the
 * dividend's sign. */
int64_t __stdcall _alldiv(int64_t dividend, int64_t divisor)
{
    uint64_t remainder;
    const uint64_t quotient = divide_unsigned(magnitude(dividend), magnitude(divisor), &remainder);
    return (int64_t)((dividend < 0) != (divisor < 0) ? 0u - quotient : quotient);
}

int64_t __stdcall _allrem(int64_t dividend, int64_t divisor)
{
    uint64_t remainder;
    divide_unsigned(magnitude(dividend), magnitude(divisor), &remainder);
    return (int64_t)(dividend < 0 ? 0u - remainder : remainder);
}

/* The low 64 bits of the product, the same for signed and unsigned: clang
 * multiplies inline, cl.exe calls this. */
int64_t __stdcall _allmul(int64_t left, int64_t right)
{
    const Word64 a = {(uint64_t)left};
    const Word64 b = {(uint64_t)right};
    Word64 product;
    product.whole = (uint64_t)a.half.low * b.half.low;
    product.half.high += a.half.low * b.half.high + a.half.high * b.half.low;
    return (int64_t)product.whole;
}
