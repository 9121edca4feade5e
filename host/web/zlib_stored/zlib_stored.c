/*
 * Writes a zlib stream without compressing: a two-byte header, stored blocks of at most 65535
 * bytes, then the Adler-32 of the source. crc32 works independently of it, one bit at a time
 * without a table.
 */
#include "zlib.h"

/* Passing one piece's result in with the next continues the same checksum; start from 0. */
uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (!buf) return 0;
  crc = ~crc & 0xFFFFFFFFUL;
  for (uInt i = 0; i < len; ++i) {
    crc ^= buf[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1)));
  }
  return ~crc & 0xFFFFFFFFUL;
}

enum { kBlock = 65535 };

uLong compressBound(uLong source_len) {
  /* header, five bytes a block, Adler-32 */
  return 2 + source_len + 5 * (source_len / kBlock + 1) + 4;
}

int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int level) {
  (void)level;
  if (*dest_len < compressBound(source_len)) return Z_BUF_ERROR;
  Bytef* out = dest;
  *out++ = 0x78;
  *out++ = 0x01;
  uLong a = 1, b = 0, done = 0;
  /* The body runs once even for an empty source, since the stream needs a block marked as last. */
  do {
    const uLong n = source_len - done > kBlock ? kBlock : source_len - done;
    *out++ = done + n == source_len ? 1 : 0;
    *out++ = (Bytef)n;
    *out++ = (Bytef)(n >> 8);
    *out++ = (Bytef)~n;
    *out++ = (Bytef)(~n >> 8);
    for (uLong i = 0; i < n; ++i) {
      const Bytef c = source[done + i];
      *out++ = c;
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
    done += n;
  } while (done < source_len);
  const uLong adler = (b << 16) | a;
  *out++ = (Bytef)(adler >> 24);
  *out++ = (Bytef)(adler >> 16);
  *out++ = (Bytef)(adler >> 8);
  *out++ = (Bytef)adler;
  *dest_len = (uLongf)(out - dest);
  return Z_OK;
}
