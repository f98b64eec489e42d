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

struct Datalogger {
  std::string data_sn;
  std::int32_t dnch = 0;
};

struct PhysicalChannelLine {
  std::int32_t channel_nb = 0;
  // The label word and its number are for the reader: echoed, not stored.
  std::string dtyp;
  std::int32_t dlch = 0;
  std::string seed_io;
  std::int32_t nbf = 0;
};

Datalogger read_datalogger(const Fields& f) {
  Datalogger d;
  d.data_sn = f.text(1, "data_sn", text_width);
  d.dnch = f.integer(2, "dnch");
  return d;
}

PhysicalChannelLine read_physical_channel(const Fields& f) {
  PhysicalChannelLine c;
  c.channel_nb = f.integer(2, "channel_nb");
  c.dtyp = f.text(3, "dtyp", text_width);
  c.dlch = f.integer(4, "dlch");
  f.word(5, "word 6");
  c.seed_io = f.text(6, "seed_io", text_width);
  c.nbf = f.integer(7, "nbf");
  return c;
}

void load_physical_channels(Run& run, Epoch& epoch, std::int32_t data_nb, std::int32_t dnch,
                            const Line& datalogger_line) {
  for (std::int32_t j = 1; j <= dnch; ++j) {
    const Line line = epoch.lines.take("physical channel line", dnch, datalogger_line);
    PhysicalChannelLine c = read_physical_channel(run.fields(line));
    run.echo(text_of("\n\t\t Physical channel %d: %s\t%d\t%s\t%d", c.channel_nb, c.dtyp.c_str(), c.dlch,
                     c.seed_io.c_str(), c.nbf));
    PhysicalChannel physical{
        data_nb, c.channel_nb,
        ParentRow(
            run, *epoch.row,
            "insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate,"
            "lddate) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,sysdate )",
            {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(data_nb), db::bind(c.channel_nb),
             db::bind(c.seed_io), db::bind(c.nbf), db::bind(epoch.s_dat), db::bind(epoch.e_dat)}),
        std::nullopt};
    for (std::int32_t k = 1; k <= c.nbf; ++k)
      load_logical_channel(run, epoch, physical, k, epoch.lines.take("logical channel line", c.nbf, line));
  }
}

}  // namespace

void read_ahead_dataloggers(Epoch& epoch, std::vector<SerialLookUp>& look_ups) {
  for (std::int32_t i = 1; i <= epoch.nb_data; ++i) {
    const Line& line = epoch.lines.read("datalogger line", epoch.nb_data, epoch.stinst_line);
    const Datalogger d = read_datalogger(epoch.lines.fields(line));
    look_ups.push_back({datalogger_by_serial, d.data_sn});
    for (std::int32_t j = 1; j <= d.dnch; ++j) {
      const Line& physical = epoch.lines.read("physical channel line", d.dnch, line);
      const PhysicalChannelLine c = read_physical_channel(epoch.lines.fields(physical));
      for (std::int32_t k = 1; k <= c.nbf; ++k) epoch.lines.read("logical channel line", c.nbf, physical);
    }
  }
}

void load_dataloggers(Run& run, Epoch& epoch) {
  for (std::int32_t i = 1; i <= epoch.nb_data; ++i) {
    const Line line = epoch.lines.take("datalogger line", epoch.nb_data, epoch.stinst_line);
    Datalogger d = read_datalogger(run.fields(line));
    run.echo(text_of("\n\t Datalogger %d: %s\t%d", i, d.data_sn.c_str(), d.dnch));
    std::int32_t data_id =
        find_by_serial(run, datalogger_by_serial, d.data_sn, epoch, "\n\n Error: Couldn't find datalogger [%s:%s].\n\n");
    insert_under(
        run, *epoch.row,
        "insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate,lddate) values "
        "(:b0,:b1,:b2,:b3,:b4,:b5,:b6,sysdate )",
        {db::bind(epoch.station.sta), db::bind(epoch.station.net), db::bind(i), db::bind(data_id), db::bind(d.dnch),
         db::bind(epoch.s_dat), db::bind(epoch.e_dat)});
    load_physical_channels(run, epoch, i, d.dnch, line);
  }
}

}  // namespace siteload
