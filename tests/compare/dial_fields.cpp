// A development program, not a velmora command: for each line of a file of
// address-book fields, "REGION<TAB>FIELD", the line and what the dialler
// makes of it: the tel URL, or "refused: " and why. It calls only
// telUrlForNumber, declared here as every release since the refusal's
// reason was added has it, so that one source builds against either side's
// libraries; dial_fields.cases says how.
//
//   dial_fields FIELDS_FILE...    (blank lines and lines starting with # are skipped)

#include <fstream>
#include <iostream>
#include <string>

std::string telUrlForNumber(const std::string& field, const std::string& region, std::string* refusal);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: dial_fields FIELDS_FILE...\n";
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i]);
    if (!in) {
      std::cerr << "dial_fields: cannot read " << argv[i] << "\n";
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
      std::string why;
      const std::string url = telUrlForNumber(line.substr(tab + 1), line.substr(0, tab), &why);
      std::cout << line << "\t" << (url.empty() ? "refused: " + why : url) << "\n";
    }
  }
  return 0;
}
