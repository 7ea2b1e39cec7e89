# The table store reads and writes the profile's XML document with pugixml; ICU converts text.
target_link_libraries(${name} PRIVATE pugixml::pugixml PkgConfig::ICU)
