// The dataloggers of a station epoch with their physical channels, and the
// logical channels recorded on each.

#include <cstdint>
#include <string>

#include "epoch.h"
#include "logical_channel.h"
#include "text.h"

namespace siteload {
namespace {

using respdb::Run;
using respdb::text_of;

// The channels are sent under the Station row, not under their Station_Datalogger row, and
// `data_nb` ties them to their datalogger.
void load_physical_channels(Run& run, Epoch& epoch, std::int32_t data_nb, Datalogger& d) {
  Block& block = epoch.block;
  for (std::int32_t j = 1; j <= d.dnch; ++j) {
    // With dnch 3 and only two channels parsed, the first two are echoed and sent before `at`
    // raises the bad input at j = 3.
    PhysicalChannelLine& c = block.at(d.physical_channels, j);
    run.echo(text_of("\n\t\t Physical channel %d: %s\t%d\t%s\t%d", c.channel_nb, c.dtyp.c_str(), c.dlch,
                     c.seed_io.c_str(), c.nbf));
    // The last field starts empty: the first logical channel traces the signal unit and stores it
    // here, and the others of this physical channel reuse it.
    PhysicalChannel physical{
        data_nb, c.channel_nb,
        ParentRow(
            run, *epoch.row,
            "insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate,"
            "lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,sysdate )",
            {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(data_nb), db::bind(c.channel_nb),
             db::bind(c.seed_io), db::bind(c.nbf), db::bind(block.s_dat), db::bind(block.e_dat)}),
        std::nullopt};
    for (std::int32_t k = 1; k <= c.nbf; ++k)
      load_logical_channel(run, epoch, physical, k, block.at(c.logical_channels, k));
  }
}

}  // namespace

// Must run after the sensors, filter-amplifiers and digitizers are loaded, because tracing a
// logical channel reads the links they record in `epoch.path`.
void load_dataloggers(Run& run, Epoch& epoch) {
  Block& block = epoch.block;
  for (std::int32_t i = 1; i <= block.nb_data; ++i) {
    Datalogger& d = block.at(block.dataloggers, i);
    run.echo(text_of("\n\t Datalogger %d: %s\t%d", i, d.data_sn.c_str(), d.dnch));
    // Looked up before the insert, so a missing datalogger ends the run before its row is sent.
    std::int32_t data_id =
        find_by_serial(run, datalogger_by_serial, d.data_sn, epoch, "\n\n Error: Couldn't find datalogger [%s:%s].\n\n");
    insert_under(
        run, *epoch.row,
        "insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate,lddate) values "
        "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(data_id), db::bind(d.dnch),
         db::bind(block.s_dat), db::bind(block.e_dat)});
    load_physical_channels(run, epoch, i, d);
  }
}

}  // namespace siteload
