/*
 * Gets a zip writer from the orvane_zip module, looked up once at first use, and gives the caller
 * ownership.
 */
#include "ZipWriter.h"

#include "LoadedModule.h"

std::unique_ptr<ZipWriter> ZipWriter::open(const std::string& file)
{
    static ZipWriterEntry* const entry = LoadedModule::named("orvane_zip").entry<ZipWriterEntry>("orvaneZipWriter");
    return std::unique_ptr<ZipWriter>(entry(file));
}
