/*
 * Reads a file's header page and turns each FormatError from that into a Failure whose text names
 * the path.
 */
#include "JetHeader.h"

#include "Failure.h"

#include "FormatError.h"
#include "HeaderPage.h"

JetHeader JetHeader::read(const std::string& path)
{
    using Problem = jet::FormatError::Problem;
    try {
        const jet::HeaderFile file = jet::readHeaderFile(path);
        // No password becomes an empty string, which openJetSession takes as nothing to check.
        return {static_cast<int>(file.header.version), file.header.password.value_or(""), file.fileSize};
    } catch (const jet::FormatError& error) {
        // Worded as the Jet provider words them.
        switch (error.problem()) {
        case Problem::Missing:
            throw Failure("Could not find file '" + path + "'.");
        case Problem::Unreadable:
            throw Failure("Cannot open the file '" + path + "': " + error.what());
        case Problem::Unrecognized:
            throw Failure("Unrecognized database format '" + path + "'.");
        // These leave the switch for the shared throw below, as would a Problem without a case
        // here.
        case Problem::Damaged:
        case Problem::Unstorable:
            break;
        }
        throw Failure("The database '" + path + "' is damaged: " + error.what() + ".");
    }
}
