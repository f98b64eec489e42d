// The dataloggers of a station epoch with their physical channels, and the
// logical channels recorded on each.

#include <cstdint>
#include <string>

#include "epoch.h"
#include "logical_channel.h"
#include "text.h"

namespace siteload {
namespace {

using respdb::Fields;
using respdb::Line;
using respdb::Run;
using respdb::text_of;

constexpr std::size_t text_width = 31;

void load_physical_channels(Run& run, Epoch& epoch, std::int32_t data_nb, std::int32_t dnch,
                            const Line& datalogger_line) {
  for (std::int32_t j = 1; j <= dnch; ++j) {
    const Line line = run.table().expect("physical channel line", dnch, datalogger_line);
    const Fields f = run.fields(line);
    std::int32_t channel_nb = f.integer(2, "channel_nb");
    // The label word and its number are for the reader: echoed, not stored.
    const std::string dtyp = f.text(3, "dtyp", text_width);
    const std::int32_t dlch = f.integer(4, "dlch");
    f.word(5, "word 6");
    std::string seed_io = f.text(6, "seed_io", text_width);
    std::int32_t nbf = f.integer(7, "nbf");
    run.echo(text_of("\n\t\t Physical channel %d: %s\t%d\t%s\t%d", channel_nb, dtyp.c_str(), dlch, seed_io.c_str(),
                     nbf));
    PhysicalChannel physical{
        data_nb, channel_nb,
        ParentRow(
            run, epoch.stored(run),
            "insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate,"
            "lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,sysdate )",
            {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(data_nb), db::bind(channel_nb),
             db::bind(seed_io), db::bind(nbf), db::bind(epoch.s_dat), db::bind(epoch.e_dat)}),
        std::nullopt};
    for (std::int32_t k = 1; k <= nbf; ++k)
      load_logical_channel(run, epoch, physical, k, run.table().expect("logical channel line", nbf, line));
  }
}

}  // namespace

void load_dataloggers(Run& run, Epoch& epoch) {
  for (std::int32_t i = 1; i <= epoch.nb_data; ++i) {
    const Line line = run.table().expect("datalogger line", epoch.nb_data, epoch.stinst_line);
    const Fields f = run.fields(line);
    std::string data_sn = f.text(1, "data_sn", text_width);
    std::int32_t dnch = f.integer(2, "dnch");
    run.echo(text_of("\n\t Datalogger %d: %s\t%d", i, data_sn.c_str(), dnch));
    std::int32_t data_id = find_by_serial(
        run,
        "select data_id into :b0  from Datalogger where ((serial_nb=:b1 and :b2>=ondate) and :b2<=offdate)",
        data_sn, epoch, "\n\n Error: Couldn't find datalogger [%s:%s].\n\n");
    // Every row the logical channels trace their signal through is written by
    // now, and with the datalogger's look-up every statement before it has
    // completed.
    epoch.path.complete = epoch.stored(run) && !run.failed_since(epoch.row->number());
    insert_child(
        run, epoch.stored(run),
        "insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate,lddate) values "
        "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(data_id), db::bind(dnch),
         db::bind(epoch.s_dat), db::bind(epoch.e_dat)});
    load_physical_channels(run, epoch, i, dnch, line);
  }
}

}  // namespace siteload
