-- respdb schema, SQLite 3.40.
-- Dates are TEXT 'YYYY/MM/DD HH24:MI:SS', which orders as the instants do.
-- Every table is WITHOUT ROWID so that an INTEGER primary key is a real key:
-- in a rowid table a NULL id would be replaced by a fresh number, not refused.
-- Foreign keys hold only on connections that set PRAGMA foreign_keys = ON.

-- SQLite has no sequences: the client draws a value with
--   UPDATE respdb_sequence SET last_value = last_value + 1
--   WHERE name = ? RETURNING last_value
CREATE TABLE respdb_sequence (
  name        TEXT    NOT NULL,
  last_value  INTEGER NOT NULL,
  CONSTRAINT respdb_sequence_pk PRIMARY KEY (name)
) STRICT, WITHOUT ROWID;

INSERT INTO respdb_sequence (name, last_value) VALUES
  ('pnseq', 0), ('respseq', 0), ('hpseq', 0), ('lpseq', 0), ('pzseq', 0),
  ('uniseq', 0), ('seqfilseq', 0), ('filterseq', 0), ('firseq', 0),
  ('filampseq', 0), ('sensorseq', 0), ('dataseq', 0);

-- Units are found by name, and each name is created once, also when loaders
-- run at once. A row whose id is 0 counts as absent: the loaders then create a
-- second row of that name, so the name is unique among the other rows only.
CREATE TABLE D_Unit (
  id           INTEGER NOT NULL,
  name         TEXT    NOT NULL,
  description  TEXT,
  CONSTRAINT d_unit_pk PRIMARY KEY (id)
) STRICT, WITHOUT ROWID;
CREATE INDEX d_unit_name_ix ON D_Unit (name);
CREATE UNIQUE INDEX d_unit_name_uq ON D_Unit (name) WHERE id <> 0;

-- id 0 is never used: a logical channel whose format was not found stores 0.
CREATE TABLE D_Format (
  id    INTEGER NOT NULL,
  name  TEXT    NOT NULL,
  code  INTEGER,
  CONSTRAINT d_format_pk PRIMARY KEY (id),
  CONSTRAINT d_format_name_uq UNIQUE (name),
  CONSTRAINT d_format_code_uq UNIQUE (code)
) STRICT, WITHOUT ROWID;

-- resp_id points to a different table for each resp_type, and FIR stages and
-- stages that use a stored polynomial share their detail row, so no foreign
-- key leaves this table. detail_id carries resp_id only for the stage kinds
-- that own their detail row (H, L, Z, and P defined on the line, r_type 'A'),
-- so that those detail rows can refer back to their stage.
CREATE TABLE Response (
  seqresp_id  INTEGER NOT NULL,
  resp_nb     INTEGER NOT NULL,
  resp_type   TEXT    NOT NULL,
  resp_id     INTEGER NOT NULL,
  unit_in     INTEGER NOT NULL,
  unit_out    INTEGER NOT NULL,
  r_type      TEXT    NOT NULL,
  lddate      TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  detail_id   INTEGER GENERATED ALWAYS AS (
                CASE WHEN resp_type IN ('H', 'L', 'Z')
                       OR (resp_type = 'P' AND r_type = 'A')
                     THEN resp_id END) STORED,
  CONSTRAINT response_pk PRIMARY KEY (seqresp_id, resp_nb),
  CONSTRAINT response_detail_uq UNIQUE (resp_type, detail_id),
  CONSTRAINT response_unit_in_fk FOREIGN KEY (unit_in) REFERENCES D_Unit (id),
  CONSTRAINT response_unit_out_fk FOREIGN KEY (unit_out) REFERENCES D_Unit (id)
) STRICT, WITHOUT ROWID;
-- The unit at the input of a response sequence (siteload asks it of every
-- sensor component a channel leads to), read from the index in order, without
-- sorting for DISTINCT.
CREATE INDEX response_unit_in_ix ON Response (seqresp_id, unit_in);

CREATE TABLE Response_HP (
  hp_id          INTEGER NOT NULL,
  filter_type    TEXT,
  nb_pole        INTEGER NOT NULL,
  corner_freq    REAL    NOT NULL,
  damping_value  REAL    NOT NULL,
  lddate         TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  resp_type      TEXT    GENERATED ALWAYS AS ('H') STORED,
  CONSTRAINT response_hp_pk PRIMARY KEY (hp_id),
  CONSTRAINT response_hp_response_fk FOREIGN KEY (resp_type, hp_id)
    REFERENCES Response (resp_type, detail_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Response_LP (
  lp_id          INTEGER NOT NULL,
  filter_type    TEXT,
  nb_pole        INTEGER NOT NULL,
  corner_freq    REAL    NOT NULL,
  damping_value  REAL    NOT NULL,
  lddate         TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  resp_type      TEXT    GENERATED ALWAYS AS ('L') STORED,
  CONSTRAINT response_lp_pk PRIMARY KEY (lp_id),
  CONSTRAINT response_lp_response_fk FOREIGN KEY (resp_type, lp_id)
    REFERENCES Response (resp_type, detail_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Response_PZ (
  pz_id      INTEGER NOT NULL,
  pz_nb      INTEGER NOT NULL,
  type       TEXT    NOT NULL,
  r_value    REAL    NOT NULL,
  r_error    REAL,
  i_value    REAL    NOT NULL,
  i_error    REAL,
  lddate     TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  resp_type  TEXT    GENERATED ALWAYS AS ('Z') STORED,
  CONSTRAINT response_pz_pk PRIMARY KEY (pz_id, pz_nb),
  CONSTRAINT response_pz_response_fk FOREIGN KEY (resp_type, pz_id)
    REFERENCES Response (resp_type, detail_id)
) STRICT, WITHOUT ROWID;

-- A named polynomial stands alone and is referred to by its name; one without
-- a name was defined on a stage line and belongs to that stage (resp_type is
-- then 'P' and the foreign key applies; with a name it is NULL and does not).
CREATE TABLE Response_PN (
  pn_id        INTEGER NOT NULL,
  name         TEXT,
  poly_type    TEXT,
  lower_bound  REAL    NOT NULL,
  upper_bound  REAL    NOT NULL,
  max_error    REAL    NOT NULL,
  nb_coeff     INTEGER NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  resp_type    TEXT    GENERATED ALWAYS AS (CASE WHEN name IS NULL THEN 'P' END) STORED,
  CONSTRAINT response_pn_pk PRIMARY KEY (pn_id),
  CONSTRAINT response_pn_name_uq UNIQUE (name),
  CONSTRAINT response_pn_response_fk FOREIGN KEY (resp_type, pn_id)
    REFERENCES Response (resp_type, detail_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Response_PN_Data (
  pn_id     INTEGER NOT NULL,
  pn_nb     INTEGER NOT NULL,
  pn_value  REAL    NOT NULL,
  CONSTRAINT response_pn_data_pk PRIMARY KEY (pn_id, pn_nb),
  CONSTRAINT response_pn_data_response_pn_fk FOREIGN KEY (pn_id)
    REFERENCES Response_PN (pn_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Filter_FIR (
  fir_id    INTEGER NOT NULL,
  name      TEXT    NOT NULL,
  symmetry  TEXT    NOT NULL,
  gain      REAL    NOT NULL,
  lddate    TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT filter_fir_pk PRIMARY KEY (fir_id),
  CONSTRAINT filter_fir_name_uq UNIQUE (name)
) STRICT, WITHOUT ROWID;

CREATE TABLE Filter_FIR_Data (
  fir_id       INTEGER NOT NULL,
  coeff_nb     INTEGER NOT NULL,
  type         TEXT    NOT NULL,
  coefficient  REAL    NOT NULL,
  error        REAL,
  CONSTRAINT filter_fir_data_pk PRIMARY KEY (fir_id, coeff_nb),
  CONSTRAINT filter_fir_data_filter_fir_fk FOREIGN KEY (fir_id)
    REFERENCES Filter_FIR (fir_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Filter_Sequence (
  seqfil_id  INTEGER NOT NULL,
  name       TEXT    NOT NULL,
  nb_filter  INTEGER NOT NULL,
  gain       REAL,
  frequency  REAL,
  lddate     TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT filter_sequence_pk PRIMARY KEY (seqfil_id),
  CONSTRAINT filter_sequence_name_uq UNIQUE (name)
) STRICT, WITHOUT ROWID;

-- Keyed by filter_id, not by position: two DELAY lines in one filter give two
-- rows with the same filter_nb, each with a filter of its own.
CREATE TABLE Filter_Sequence_Data (
  seqfil_id  INTEGER NOT NULL,
  filter_nb  INTEGER NOT NULL,
  filter_id  INTEGER NOT NULL,
  CONSTRAINT filter_sequence_data_pk PRIMARY KEY (filter_id),
  CONSTRAINT filter_sequence_data_filter_sequence_fk FOREIGN KEY (seqfil_id)
    REFERENCES Filter_Sequence (seqfil_id)
) STRICT, WITHOUT ROWID;
CREATE INDEX filter_sequence_data_seqfil_ix ON Filter_Sequence_Data (seqfil_id, filter_nb);

-- The Filter row is written after its Filter_Sequence_Data row and extends it.
CREATE TABLE Filter (
  filter_id    INTEGER NOT NULL,
  gain         REAL    NOT NULL,
  frequency    REAL    NOT NULL,
  in_sp_rate   REAL    NOT NULL,
  out_sp_rate  REAL    NOT NULL,
  "offset"     INTEGER NOT NULL,
  delay        REAL    NOT NULL,
  correction   REAL    NOT NULL,
  seqresp_id   INTEGER NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT filter_pk PRIMARY KEY (filter_id),
  CONSTRAINT filter_seqresp_uq UNIQUE (seqresp_id),
  CONSTRAINT filter_filter_sequence_data_fk FOREIGN KEY (filter_id)
    REFERENCES Filter_Sequence_Data (filter_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Filamp (
  filamp_id    INTEGER NOT NULL,
  name         TEXT,
  serial_nb    TEXT    NOT NULL,
  ondate       TEXT    NOT NULL,
  offdate      TEXT    NOT NULL,
  nb_pchannel  INTEGER NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT filamp_pk PRIMARY KEY (filamp_id),
  CONSTRAINT filamp_serial_uq UNIQUE (serial_nb, ondate)
) STRICT, WITHOUT ROWID;

-- seqresp_id is NULL for a channel without stages.
CREATE TABLE Filamp_PChannel (
  filamp_id    INTEGER NOT NULL,
  pchannel_nb  INTEGER NOT NULL,
  gain         REAL    NOT NULL,
  frequency    REAL    NOT NULL,
  seqresp_id   INTEGER,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT filamp_pchannel_pk PRIMARY KEY (filamp_id, pchannel_nb),
  CONSTRAINT filamp_pchannel_seqresp_uq UNIQUE (seqresp_id),
  CONSTRAINT filamp_pchannel_filamp_fk FOREIGN KEY (filamp_id)
    REFERENCES Filamp (filamp_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Sensor (
  sensor_id     INTEGER NOT NULL,
  name          TEXT,
  serial_nb     TEXT    NOT NULL,
  ondate        TEXT    NOT NULL,
  offdate       TEXT    NOT NULL,
  nb_component  INTEGER NOT NULL,
  lddate        TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT sensor_pk PRIMARY KEY (sensor_id),
  CONSTRAINT sensor_serial_uq UNIQUE (serial_nb, ondate)
) STRICT, WITHOUT ROWID;

CREATE TABLE Sensor_Component (
  sensor_id       INTEGER NOT NULL,
  component_nb    INTEGER NOT NULL,
  channel_comp    TEXT,
  component_type  TEXT,
  sensitivity     REAL    NOT NULL,
  frequency       REAL    NOT NULL,
  seqresp_id      INTEGER NOT NULL,
  lddate          TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT sensor_component_pk PRIMARY KEY (sensor_id, component_nb),
  CONSTRAINT sensor_component_seqresp_uq UNIQUE (seqresp_id),
  CONSTRAINT sensor_component_sensor_fk FOREIGN KEY (sensor_id)
    REFERENCES Sensor (sensor_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Datalogger (
  data_id      INTEGER NOT NULL,
  data_type    TEXT,
  serial_nb    TEXT    NOT NULL,
  firmware_nb  TEXT,
  ondate       TEXT    NOT NULL,
  offdate      TEXT    NOT NULL,
  nb_board     INTEGER NOT NULL,
  word_32      INTEGER NOT NULL,
  word_16      INTEGER NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT datalogger_pk PRIMARY KEY (data_id),
  CONSTRAINT datalogger_serial_uq UNIQUE (serial_nb, ondate)
) STRICT, WITHOUT ROWID;

CREATE TABLE Datalogger_Board (
  data_id    INTEGER NOT NULL,
  board_nb   INTEGER NOT NULL,
  serial_nb  TEXT,
  nb_module  INTEGER NOT NULL,
  lddate     TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT datalogger_board_pk PRIMARY KEY (data_id, board_nb),
  CONSTRAINT datalogger_board_datalogger_fk FOREIGN KEY (data_id)
    REFERENCES Datalogger (data_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Datalogger_Module (
  data_id      INTEGER NOT NULL,
  board_nb     INTEGER NOT NULL,
  module_nb    INTEGER NOT NULL,
  serial_nb    TEXT,
  sensitivity  REAL    NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT datalogger_module_pk PRIMARY KEY (data_id, board_nb, module_nb),
  CONSTRAINT datalogger_module_datalogger_board_fk FOREIGN KEY (data_id, board_nb)
    REFERENCES Datalogger_Board (data_id, board_nb)
) STRICT, WITHOUT ROWID;

-- A station epoch: every row of an instrumentation block refers to it by
-- (sta, net, ondate).
CREATE TABLE Station (
  sta        TEXT    NOT NULL,
  net        TEXT    NOT NULL,
  lat        REAL    NOT NULL,
  lon        REAL    NOT NULL,
  elev       REAL    NOT NULL,
  staname    TEXT,
  nb_sensor  INTEGER NOT NULL,
  nb_filamp  INTEGER NOT NULL,
  nb_digi    INTEGER NOT NULL,
  nb_data    INTEGER NOT NULL,
  datumhor   TEXT,
  datumver   TEXT,
  ondate     TEXT    NOT NULL,
  offdate    TEXT    NOT NULL,
  lddate     TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_pk PRIMARY KEY (sta, net, ondate)
) STRICT, WITHOUT ROWID;
-- min(ondate) and max(offdate) over all stations.
CREATE INDEX station_ondate_ix ON Station (ondate);
CREATE INDEX station_offdate_ix ON Station (offdate);

CREATE TABLE Station_Sensor (
  sta           TEXT    NOT NULL,
  net           TEXT    NOT NULL,
  sensor_nb     INTEGER NOT NULL,
  sensor_id     INTEGER NOT NULL,
  lat           REAL    NOT NULL,
  lon           REAL    NOT NULL,
  elev          REAL    NOT NULL,
  edepth        REAL    NOT NULL,
  nb_component  INTEGER NOT NULL,
  datumhor      TEXT,
  datumver      TEXT,
  ondate        TEXT    NOT NULL,
  offdate       TEXT    NOT NULL,
  lddate        TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_sensor_pk PRIMARY KEY (sta, net, ondate, sensor_nb),
  CONSTRAINT station_sensor_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate),
  CONSTRAINT station_sensor_sensor_fk FOREIGN KEY (sensor_id)
    REFERENCES Sensor (sensor_id)
) STRICT, WITHOUT ROWID;

-- next_hard_* name the item the component feeds; they are written before
-- that item exists, so they are not foreign keys.
CREATE TABLE Station_Sensor_Component (
  sta                 TEXT    NOT NULL,
  net                 TEXT    NOT NULL,
  sensor_nb           INTEGER NOT NULL,
  component_nb        INTEGER NOT NULL,
  next_hard_type      TEXT    NOT NULL,
  next_hard_nb        INTEGER NOT NULL,
  next_hard_pchannel  INTEGER NOT NULL,
  azimuth             REAL    NOT NULL,
  dip                 REAL    NOT NULL,
  ondate              TEXT    NOT NULL,
  offdate             TEXT    NOT NULL,
  lddate              TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_sensor_component_pk PRIMARY KEY (sta, net, ondate, sensor_nb, component_nb),
  CONSTRAINT station_sensor_component_station_sensor_fk FOREIGN KEY (sta, net, ondate, sensor_nb)
    REFERENCES Station_Sensor (sta, net, ondate, sensor_nb)
) STRICT, WITHOUT ROWID;
CREATE INDEX station_sensor_component_next_ix
  ON Station_Sensor_Component (sta, net, ondate, next_hard_type, next_hard_nb, next_hard_pchannel);

CREATE TABLE Station_Filamp (
  sta          TEXT    NOT NULL,
  net          TEXT    NOT NULL,
  filamp_nb    INTEGER NOT NULL,
  filamp_id    INTEGER NOT NULL,
  nb_pchannel  INTEGER NOT NULL,
  ondate       TEXT    NOT NULL,
  offdate      TEXT    NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_filamp_pk PRIMARY KEY (sta, net, ondate, filamp_nb),
  CONSTRAINT station_filamp_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate),
  CONSTRAINT station_filamp_filamp_fk FOREIGN KEY (filamp_id)
    REFERENCES Filamp (filamp_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Station_Filamp_PChannel (
  sta                 TEXT    NOT NULL,
  net                 TEXT    NOT NULL,
  filamp_nb           INTEGER NOT NULL,
  pchannel_nb         INTEGER NOT NULL,
  next_hard_type      TEXT    NOT NULL,
  next_hard_nb        INTEGER NOT NULL,
  next_hard_pchannel  INTEGER NOT NULL,
  ondate              TEXT    NOT NULL,
  offdate             TEXT    NOT NULL,
  lddate              TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_filamp_pchannel_pk PRIMARY KEY (sta, net, ondate, filamp_nb, pchannel_nb),
  CONSTRAINT station_filamp_pchannel_station_filamp_fk FOREIGN KEY (sta, net, ondate, filamp_nb)
    REFERENCES Station_Filamp (sta, net, ondate, filamp_nb)
) STRICT, WITHOUT ROWID;
CREATE INDEX station_filamp_pchannel_next_ix
  ON Station_Filamp_PChannel (sta, net, ondate, next_hard_type, next_hard_nb, next_hard_pchannel);

-- Digitizers are recorded by serial number only; there is no digitizer table.
CREATE TABLE Station_Digitizer (
  sta              TEXT    NOT NULL,
  net              TEXT    NOT NULL,
  digi_nb          INTEGER NOT NULL,
  serial_nb        TEXT    NOT NULL,
  nb_pri_pchannel  INTEGER NOT NULL,
  nb_aux_pchannel  INTEGER NOT NULL,
  ondate           TEXT    NOT NULL,
  offdate          TEXT    NOT NULL,
  lddate           TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_digitizer_pk PRIMARY KEY (sta, net, ondate, digi_nb),
  CONSTRAINT station_digitizer_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate)
) STRICT, WITHOUT ROWID;

CREATE TABLE Station_Digitizer_PChannel (
  sta            TEXT    NOT NULL,
  net            TEXT    NOT NULL,
  digi_nb        INTEGER NOT NULL,
  pchannel_nb    INTEGER NOT NULL,
  data_nb        INTEGER NOT NULL,
  data_pchannel  INTEGER NOT NULL,
  digi_type      TEXT,
  digi_polarity  TEXT,
  digi_channel   INTEGER NOT NULL,
  ondate         TEXT    NOT NULL,
  offdate        TEXT    NOT NULL,
  lddate         TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_digitizer_pchannel_pk PRIMARY KEY (sta, net, ondate, digi_nb, pchannel_nb),
  CONSTRAINT station_digitizer_pchannel_station_digitizer_fk FOREIGN KEY (sta, net, ondate, digi_nb)
    REFERENCES Station_Digitizer (sta, net, ondate, digi_nb)
) STRICT, WITHOUT ROWID;
CREATE INDEX station_digitizer_pchannel_data_ix
  ON Station_Digitizer_PChannel (sta, net, ondate, data_nb, data_pchannel);

CREATE TABLE Station_Datalogger (
  sta          TEXT    NOT NULL,
  net          TEXT    NOT NULL,
  data_nb      INTEGER NOT NULL,
  data_id      INTEGER NOT NULL,
  nb_pchannel  INTEGER NOT NULL,
  ondate       TEXT    NOT NULL,
  offdate      TEXT    NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_datalogger_pk PRIMARY KEY (sta, net, ondate, data_nb),
  CONSTRAINT station_datalogger_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate),
  CONSTRAINT station_datalogger_datalogger_fk FOREIGN KEY (data_id)
    REFERENCES Datalogger (data_id)
) STRICT, WITHOUT ROWID;

CREATE TABLE Station_Datalogger_PChannel (
  sta          TEXT    NOT NULL,
  net          TEXT    NOT NULL,
  data_nb      INTEGER NOT NULL,
  pchannel_nb  INTEGER NOT NULL,
  seed_io      TEXT,
  nb_lchannel  INTEGER NOT NULL,
  ondate       TEXT    NOT NULL,
  offdate      TEXT    NOT NULL,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_datalogger_pchannel_pk PRIMARY KEY (sta, net, ondate, data_nb, pchannel_nb),
  CONSTRAINT station_datalogger_pchannel_station_datalogger_fk FOREIGN KEY (sta, net, ondate, data_nb)
    REFERENCES Station_Datalogger (sta, net, ondate, data_nb)
) STRICT, WITHOUT ROWID;

-- comp_type is 0 when no format matched, so it cannot refer to D_Format.
CREATE TABLE Station_Datalogger_LChannel (
  sta          TEXT    NOT NULL,
  net          TEXT    NOT NULL,
  data_nb      INTEGER NOT NULL,
  pchannel_nb  INTEGER NOT NULL,
  lchannel_nb  INTEGER NOT NULL,
  seqfil_id    INTEGER NOT NULL,
  seedchan     TEXT    NOT NULL,
  channel      TEXT    NOT NULL,
  channelsrc   TEXT,
  location     TEXT,
  rgain        REAL,
  rfrequency   REAL    NOT NULL,
  samprate     REAL    NOT NULL,
  clock_drift  REAL    NOT NULL,
  flags        TEXT,
  data_format  TEXT,
  comp_type    INTEGER NOT NULL,
  unit_signal  INTEGER NOT NULL,
  unit_calib   INTEGER NOT NULL,
  block_size   INTEGER NOT NULL,
  ondate       TEXT    NOT NULL,
  offdate      TEXT    NOT NULL,
  remark       TEXT,
  lddate       TEXT    NOT NULL DEFAULT (strftime('%Y/%m/%d %H:%M:%S', 'now', 'localtime')),
  CONSTRAINT station_datalogger_lchannel_pk
    PRIMARY KEY (sta, net, ondate, data_nb, pchannel_nb, lchannel_nb),
  CONSTRAINT station_datalogger_lchannel_station_datalogger_pchannel_fk
    FOREIGN KEY (sta, net, ondate, data_nb, pchannel_nb)
    REFERENCES Station_Datalogger_PChannel (sta, net, ondate, data_nb, pchannel_nb),
  CONSTRAINT station_datalogger_lchannel_filter_sequence_fk FOREIGN KEY (seqfil_id)
    REFERENCES Filter_Sequence (seqfil_id),
  CONSTRAINT station_datalogger_lchannel_unit_signal_fk FOREIGN KEY (unit_signal)
    REFERENCES D_Unit (id),
  CONSTRAINT station_datalogger_lchannel_unit_calib_fk FOREIGN KEY (unit_calib)
    REFERENCES D_Unit (id)
) STRICT, WITHOUT ROWID;
