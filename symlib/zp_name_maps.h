// The two-way maps of names and addresses. Kept apart from the readers'
// headers, which only pass them by pointer: the map's templates are costly
// to compile and most users of those headers never touch them.
#pragma once

#include <cstdint>

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

// left: left-out node id, right: source number, info: the kept node id.
struct ZpNameIdBimap : boost::bimap<boost::bimaps::set_of<uint64_t>, boost::bimaps::set_of<int32_t>,
                                    boost::bimaps::with_info<uint64_t>> {
    using bimap::bimap;
};

// left: address, right: node id, info: name id.
struct ZpAddrSymBiMap : boost::bimap<boost::bimaps::set_of<uint64_t>, boost::bimaps::set_of<uint64_t>,
                                     boost::bimaps::with_info<uint64_t>> {
    using bimap::bimap;
};
