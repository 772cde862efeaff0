#include "SiteCommand.h"

#include "SiteFile.h"

int runSite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << "camsim site: needs one site file: camsim site FILE\n";
        return 2;
    }
    try {
        const Site site = readSiteFile(args[0]);
        int cameras = 0;
        for (const SiteProcess& process : site.processes) {
            // Every value was checked to hold no blank or shell character,
            // so the line runs as it is printed.
            out << process.host << ": camsim";
            for (const std::string& option : process.options(site.name))
                out << " " << option;
            out << "\n";
            cameras += process.cameras;
        }
        out << "# site " << site.name << ": " << cameras << " cameras in " << site.processes.size() << " processes\n";
        return 0;
    } catch (const SiteFileError& error) {
        err << "camsim site: " << error.what() << "\n";
        return 2;
    }
}
