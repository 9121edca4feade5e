/* The part of zlib's interface the PNG writer uses, for the web build:
 * compress2 writes stored (uncompressed) deflate blocks. */
#ifndef SONATRIX_ZLIB_STORED_H
#define SONATRIX_ZLIB_STORED_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef uLong uLongf;

#define Z_OK 0
#define Z_BUF_ERROR (-5)

uLong crc32(uLong crc, const Bytef* buf, uInt len);
uLong compressBound(uLong source_len);
int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int level);

#ifdef __cplusplus
}
#endif

#endif
