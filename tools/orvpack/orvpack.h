/* ORVPack: ZIP archives for host programs.
 *
 * A shared library (liborvpack.so) with five archive functions and two
 * helpers.  Load it with dlopen or link it; every function is plain C and no
 * C++ exception ever leaves it.
 *
 * Conventions of the interface:
 * - A text argument is a short string passed by address: one length byte
 *   followed by that many bytes (at most 255), in the Windows-1251 code page.
 *   The library copies it at once.  A null pointer reads as the empty text.
 * - File and folder names may be Windows paths ("C:\Data\a.txt",
 *   "\\server\share\x"); they are mapped to local paths through the
 *   machine-wide settings, and names are found ignoring letter case.
 * - Boolean arguments and results are one byte: 0 is false, anything else
 *   true.  A function returns 1 when it did its work and 0 when it failed;
 *   ORVPack_LastError then tells why (it is empty after a call that
 *   succeeded).
 * - Entry names are written in UTF-8 with the UTF-8 flag of the archive.
 * - Password: when not empty, new entries are encrypted with the traditional
 *   ZIP encryption, and extraction uses it to decrypt.  That encryption is
 *   weak: it is kept only so that existing archives and the programs that
 *   read them keep working, and must not be relied on to protect data.
 *
 * Example:
 *     unsigned char arc[] = "\x0c" "/tmp/new.zip", spec[] = "\x0a" "/tmp/data/", pwd[] = "\x00";
 *     char *list = NULL;
 *     if (AddFileToArchive(arc, spec, pwd, 1, 0) && ListArchive(arc, &list)) puts(list);
 *     else fprintf(stderr, "%s\n", ORVPack_LastError());
 *     ORVPack_FreeString(list);
 */
#ifndef ORVPACK_H
#define ORVPACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORVPACK_BUILDING)
#define ORVPACK_API __attribute__((visibility("default")))
#else
#define ORVPACK_API
#endif

/* Fills *list with the names of the archive's file entries as one comma text
 * (an item holding a blank, a comma or a quote is enclosed in double quotes,
 * inner quotes doubled), allocated by the library: release it with
 * ORVPack_FreeString.  A value already in *list is released first; on failure
 * *list is left as it was. */
ORVPACK_API uint8_t ListArchive(const uint8_t *archiveName, char **list);

/* Extracts every entry into destDir (created when missing), keeping the
 * stored folders.  An archive whose entries hold absolute names or ".." is
 * refused as a whole before anything is written.  A file is replaced only
 * once its new content is complete. */
ORVPACK_API uint8_t ExtractArchive(const uint8_t *archiveName, const uint8_t *destDir,
                                   const uint8_t *password);

/* As AddFileToArchive without recursion into subfolders; the entries begin
 * with the name of the pattern's folder when relativePaths is true.
 * The files archived are deleted once the archive is written. */
ORVPACK_API uint8_t MoveFileToArchive(const uint8_t *archiveName, const uint8_t *fileSpec,
                                      const uint8_t *password, uint8_t compress, uint8_t relativePaths);

/* listFile holds lines "file=folder": the file (a name or a mask) is stored
 * under the folder of the archive given after "=".  Returns 0 when the list
 * file cannot be read; an empty list file archives nothing and returns 1. */
ORVPACK_API uint8_t AddListToArchive(const uint8_t *archiveName, const uint8_t *listFile,
                                     const uint8_t *password, uint8_t compress);

/* Adds a file, a folder or a mask ("C:\Data\*.txt", matched ignoring letter
 * case) with its subfolders to the archive (created when missing); entries
 * are named relative to the pattern's folder, whatever relativePaths
 * says.  compress: deflate when true, stored when false.  An entry of the
 * same name is replaced. */
ORVPACK_API uint8_t AddFileToArchive(const uint8_t *archiveName, const uint8_t *fileSpec,
                                     const uint8_t *password, uint8_t compress, uint8_t relativePaths);

/* Releases a text handed out by ListArchive (null is allowed). */
ORVPACK_API void ORVPack_FreeString(char *text);

/* The message of the last failed call of this thread (UTF-8), or "". */
ORVPACK_API const char *ORVPack_LastError(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVPACK_H */
