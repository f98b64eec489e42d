-- respdb schema, PostgreSQL 15.
-- Names are unquoted and fold to lower case, except "offset", a reserved word.

CREATE SEQUENCE pnseq AS integer START WITH 1;
CREATE SEQUENCE respseq AS integer START WITH 1;
CREATE SEQUENCE hpseq AS integer START WITH 1;
CREATE SEQUENCE lpseq AS integer START WITH 1;
CREATE SEQUENCE pzseq AS integer START WITH 1;
CREATE SEQUENCE uniseq AS integer START WITH 1;
CREATE SEQUENCE seqfilseq AS integer START WITH 1;
CREATE SEQUENCE filterseq AS integer START WITH 1;
CREATE SEQUENCE firseq AS integer START WITH 1;
CREATE SEQUENCE filampseq AS integer START WITH 1;
CREATE SEQUENCE sensorseq AS integer START WITH 1;
CREATE SEQUENCE dataseq AS integer START WITH 1;

CREATE SCHEMA kronal;

-- Nominal time of a date text: seconds since 1970-01-01 00:00:00, no time zone.
-- Reads exactly 'YYYY/MM/DD HH24:MI:SS' of a real instant (years 0001 to 9999,
-- hours 00 to 23); anything else, NULL (an empty text) included, raises the
-- error the embedded database gives for it, word for word.
CREATE FUNCTION kronal.string2nominal(date_text text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  f integer[];
BEGIN
  f := regexp_match(date_text,
         '^([0-9]{4})/([0-9]{2})/([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$')::integer[];
  IF f[1] >= 1 AND f[4] <= 23 AND f[5] <= 59 AND f[6] <= 59 THEN
    BEGIN
      RETURN extract(epoch FROM make_timestamp(f[1], f[2], f[3], f[4], f[5], f[6]));
    EXCEPTION WHEN OTHERS THEN
      NULL;  -- an impossible day or month: reported below like unreadable text
    END;
  END IF;
  RAISE EXCEPTION 'ORA-01841: date text not understood: "%"', coalesce(date_text, '')
    USING ERRCODE = 'invalid_datetime_format';
END
$$;

-- Units are found by name, and each name is created once, also when loaders
-- run at once. A row whose id is 0 counts as absent: the loaders then create a
-- second row of that name, so the name is unique among the other rows only.
CREATE TABLE D_Unit (
  id           integer     NOT NULL,
  name         varchar(31) NOT NULL,
  description  varchar(80),
  CONSTRAINT d_unit_pk PRIMARY KEY (id)
);
CREATE INDEX d_unit_name_ix ON D_Unit (name);
CREATE UNIQUE INDEX d_unit_name_uq ON D_Unit (name) WHERE id <> 0;

-- id 0 is never used: a logical channel whose format was not found stores 0.
CREATE TABLE D_Format (
  id    integer     NOT NULL,
  name  varchar(80) NOT NULL,
  code  integer,
  CONSTRAINT d_format_pk PRIMARY KEY (id),
  CONSTRAINT d_format_name_uq UNIQUE (name),
  CONSTRAINT d_format_code_uq UNIQUE (code)
);

-- resp_id points to a different table for each resp_type, and FIR stages and
-- stages that use a stored polynomial share their detail row, so no foreign
-- key leaves this table. detail_id carries resp_id only for the stage kinds
-- that own their detail row (H, L, Z, and P defined on the line, r_type 'A'),
-- so that those detail rows can refer back to their stage.
CREATE TABLE Response (
  seqresp_id  integer      NOT NULL,
  resp_nb     integer      NOT NULL,
  resp_type   char(1)      NOT NULL,
  resp_id     integer      NOT NULL,
  unit_in     integer      NOT NULL,
  unit_out    integer      NOT NULL,
  r_type      char(1)      NOT NULL,
  lddate      timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  detail_id   integer GENERATED ALWAYS AS (
                CASE WHEN resp_type IN ('H', 'L', 'Z')
                       OR (resp_type = 'P' AND r_type = 'A')
                     THEN resp_id END) STORED,
  CONSTRAINT response_pk PRIMARY KEY (seqresp_id, resp_nb),
  CONSTRAINT response_detail_uq UNIQUE (resp_type, detail_id),
  CONSTRAINT response_unit_in_fk FOREIGN KEY (unit_in) REFERENCES D_Unit (id),
  CONSTRAINT response_unit_out_fk FOREIGN KEY (unit_out) REFERENCES D_Unit (id)
);
-- The unit at the input of a response sequence (siteload asks it of every
-- sensor component a channel leads to), read from the index in order, without
-- sorting for DISTINCT.
CREATE INDEX response_unit_in_ix ON Response (seqresp_id, unit_in);

CREATE TABLE Response_HP (
  hp_id          integer      NOT NULL,
  filter_type    varchar(31),
  nb_pole        integer      NOT NULL,
  corner_freq    real         NOT NULL,
  damping_value  real         NOT NULL,
  lddate         timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  resp_type      char(1) GENERATED ALWAYS AS ('H') STORED,
  CONSTRAINT response_hp_pk PRIMARY KEY (hp_id),
  CONSTRAINT response_hp_response_fk FOREIGN KEY (resp_type, hp_id)
    REFERENCES Response (resp_type, detail_id)
);

CREATE TABLE Response_LP (
  lp_id          integer      NOT NULL,
  filter_type    varchar(31),
  nb_pole        integer      NOT NULL,
  corner_freq    real         NOT NULL,
  damping_value  real         NOT NULL,
  lddate         timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  resp_type      char(1) GENERATED ALWAYS AS ('L') STORED,
  CONSTRAINT response_lp_pk PRIMARY KEY (lp_id),
  CONSTRAINT response_lp_response_fk FOREIGN KEY (resp_type, lp_id)
    REFERENCES Response (resp_type, detail_id)
);

CREATE TABLE Response_PZ (
  pz_id      integer      NOT NULL,
  pz_nb      integer      NOT NULL,
  type       char(1)      NOT NULL,
  r_value    real         NOT NULL,
  r_error    real,
  i_value    real         NOT NULL,
  i_error    real,
  lddate     timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  resp_type  char(1) GENERATED ALWAYS AS ('Z') STORED,
  CONSTRAINT response_pz_pk PRIMARY KEY (pz_id, pz_nb),
  CONSTRAINT response_pz_response_fk FOREIGN KEY (resp_type, pz_id)
    REFERENCES Response (resp_type, detail_id)
);

-- A named polynomial stands alone and is referred to by its name; one without
-- a name was defined on a stage line and belongs to that stage (resp_type is
-- then 'P' and the foreign key applies; with a name it is NULL and does not).
CREATE TABLE Response_PN (
  pn_id        integer      NOT NULL,
  name         varchar(80),
  poly_type    varchar(31),
  lower_bound  real         NOT NULL,
  upper_bound  real         NOT NULL,
  max_error    real         NOT NULL,
  nb_coeff     integer      NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  resp_type    char(1) GENERATED ALWAYS AS (CASE WHEN name IS NULL THEN 'P' END) STORED,
  CONSTRAINT response_pn_pk PRIMARY KEY (pn_id),
  CONSTRAINT response_pn_name_uq UNIQUE (name),
  CONSTRAINT response_pn_response_fk FOREIGN KEY (resp_type, pn_id)
    REFERENCES Response (resp_type, detail_id)
);

CREATE TABLE Response_PN_Data (
  pn_id     integer NOT NULL,
  pn_nb     integer NOT NULL,
  pn_value  real    NOT NULL,
  CONSTRAINT response_pn_data_pk PRIMARY KEY (pn_id, pn_nb),
  CONSTRAINT response_pn_data_response_pn_fk FOREIGN KEY (pn_id)
    REFERENCES Response_PN (pn_id)
);

CREATE TABLE Filter_FIR (
  fir_id    integer      NOT NULL,
  name      varchar(31)  NOT NULL,
  symmetry  char(1)      NOT NULL,
  gain      real         NOT NULL,
  lddate    timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT filter_fir_pk PRIMARY KEY (fir_id),
  CONSTRAINT filter_fir_name_uq UNIQUE (name)
);

CREATE TABLE Filter_FIR_Data (
  fir_id       integer NOT NULL,
  coeff_nb     integer NOT NULL,
  type         char(1) NOT NULL,
  coefficient  real    NOT NULL,
  error        real,
  CONSTRAINT filter_fir_data_pk PRIMARY KEY (fir_id, coeff_nb),
  CONSTRAINT filter_fir_data_filter_fir_fk FOREIGN KEY (fir_id)
    REFERENCES Filter_FIR (fir_id)
);

CREATE TABLE Filter_Sequence (
  seqfil_id  integer      NOT NULL,
  name       varchar(31)  NOT NULL,
  nb_filter  integer      NOT NULL,
  gain       real,
  frequency  real,
  lddate     timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT filter_sequence_pk PRIMARY KEY (seqfil_id),
  CONSTRAINT filter_sequence_name_uq UNIQUE (name)
);

-- Keyed by filter_id, not by position: two DELAY lines in one filter give two
-- rows with the same filter_nb, each with a filter of its own.
CREATE TABLE Filter_Sequence_Data (
  seqfil_id  integer NOT NULL,
  filter_nb  integer NOT NULL,
  filter_id  integer NOT NULL,
  CONSTRAINT filter_sequence_data_pk PRIMARY KEY (filter_id),
  CONSTRAINT filter_sequence_data_filter_sequence_fk FOREIGN KEY (seqfil_id)
    REFERENCES Filter_Sequence (seqfil_id)
);
CREATE INDEX filter_sequence_data_seqfil_ix ON Filter_Sequence_Data (seqfil_id, filter_nb);

-- The Filter row is written after its Filter_Sequence_Data row and extends it.
CREATE TABLE Filter (
  filter_id    integer      NOT NULL,
  gain         real         NOT NULL,
  frequency    real         NOT NULL,
  in_sp_rate   real         NOT NULL,
  out_sp_rate  real         NOT NULL,
  "offset"     integer      NOT NULL,
  delay        real         NOT NULL,
  correction   real         NOT NULL,
  seqresp_id   integer      NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT filter_pk PRIMARY KEY (filter_id),
  CONSTRAINT filter_seqresp_uq UNIQUE (seqresp_id),
  CONSTRAINT filter_filter_sequence_data_fk FOREIGN KEY (filter_id)
    REFERENCES Filter_Sequence_Data (filter_id)
);

CREATE TABLE Filamp (
  filamp_id    integer      NOT NULL,
  name         varchar(31),
  serial_nb    varchar(31)  NOT NULL,
  ondate       timestamp(0) NOT NULL,
  offdate      timestamp(0) NOT NULL,
  nb_pchannel  integer      NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT filamp_pk PRIMARY KEY (filamp_id),
  CONSTRAINT filamp_serial_uq UNIQUE (serial_nb, ondate)
);

-- seqresp_id is NULL for a channel without stages.
CREATE TABLE Filamp_PChannel (
  filamp_id    integer      NOT NULL,
  pchannel_nb  integer      NOT NULL,
  gain         real         NOT NULL,
  frequency    real         NOT NULL,
  seqresp_id   integer,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT filamp_pchannel_pk PRIMARY KEY (filamp_id, pchannel_nb),
  CONSTRAINT filamp_pchannel_seqresp_uq UNIQUE (seqresp_id),
  CONSTRAINT filamp_pchannel_filamp_fk FOREIGN KEY (filamp_id)
    REFERENCES Filamp (filamp_id)
);

CREATE TABLE Sensor (
  sensor_id     integer      NOT NULL,
  name          varchar(31),
  serial_nb     varchar(31)  NOT NULL,
  ondate        timestamp(0) NOT NULL,
  offdate       timestamp(0) NOT NULL,
  nb_component  integer      NOT NULL,
  lddate        timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT sensor_pk PRIMARY KEY (sensor_id),
  CONSTRAINT sensor_serial_uq UNIQUE (serial_nb, ondate)
);

CREATE TABLE Sensor_Component (
  sensor_id       integer      NOT NULL,
  component_nb    integer      NOT NULL,
  channel_comp    varchar(31),
  component_type  varchar(31),
  sensitivity     real         NOT NULL,
  frequency       real         NOT NULL,
  seqresp_id      integer      NOT NULL,
  lddate          timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT sensor_component_pk PRIMARY KEY (sensor_id, component_nb),
  CONSTRAINT sensor_component_seqresp_uq UNIQUE (seqresp_id),
  CONSTRAINT sensor_component_sensor_fk FOREIGN KEY (sensor_id)
    REFERENCES Sensor (sensor_id)
);

CREATE TABLE Datalogger (
  data_id      integer      NOT NULL,
  data_type    varchar(31),
  serial_nb    varchar(31)  NOT NULL,
  firmware_nb  varchar(31),
  ondate       timestamp(0) NOT NULL,
  offdate      timestamp(0) NOT NULL,
  nb_board     integer      NOT NULL,
  word_32      integer      NOT NULL,
  word_16      integer      NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT datalogger_pk PRIMARY KEY (data_id),
  CONSTRAINT datalogger_serial_uq UNIQUE (serial_nb, ondate)
);

CREATE TABLE Datalogger_Board (
  data_id    integer      NOT NULL,
  board_nb   integer      NOT NULL,
  serial_nb  varchar(31),
  nb_module  integer      NOT NULL,
  lddate     timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT datalogger_board_pk PRIMARY KEY (data_id, board_nb),
  CONSTRAINT datalogger_board_datalogger_fk FOREIGN KEY (data_id)
    REFERENCES Datalogger (data_id)
);

CREATE TABLE Datalogger_Module (
  data_id      integer      NOT NULL,
  board_nb     integer      NOT NULL,
  module_nb    integer      NOT NULL,
  serial_nb    varchar(31),
  sensitivity  real         NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT datalogger_module_pk PRIMARY KEY (data_id, board_nb, module_nb),
  CONSTRAINT datalogger_module_datalogger_board_fk FOREIGN KEY (data_id, board_nb)
    REFERENCES Datalogger_Board (data_id, board_nb)
);

-- A station epoch: every row of an instrumentation block refers to it by
-- (sta, net, ondate).
CREATE TABLE Station (
  sta        varchar(6)   NOT NULL,
  net        varchar(8)   NOT NULL,
  lat        real         NOT NULL,
  lon        real         NOT NULL,
  elev       real         NOT NULL,
  staname    varchar(50),
  nb_sensor  integer      NOT NULL,
  nb_filamp  integer      NOT NULL,
  nb_digi    integer      NOT NULL,
  nb_data    integer      NOT NULL,
  datumhor   varchar(31),
  datumver   varchar(31),
  ondate     timestamp(0) NOT NULL,
  offdate    timestamp(0) NOT NULL,
  lddate     timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_pk PRIMARY KEY (sta, net, ondate)
);
-- min(ondate) and max(offdate) over all stations. The ondate index also
-- holds the rest of the key: the server plans the check of a station epoch's
-- rows against their Station row once per session, when the table may still
-- hold a row or two, and may choose this index for it. On ondate alone it
-- would then read every station of the same on-date for each row checked, a
-- cost that grows with the network loaded in one run.
CREATE INDEX station_ondate_ix ON Station (ondate, sta, net);
CREATE INDEX station_offdate_ix ON Station (offdate);

CREATE TABLE Station_Sensor (
  sta           varchar(6)   NOT NULL,
  net           varchar(8)   NOT NULL,
  sensor_nb     integer      NOT NULL,
  sensor_id     integer      NOT NULL,
  lat           real         NOT NULL,
  lon           real         NOT NULL,
  elev          real         NOT NULL,
  edepth        real         NOT NULL,
  nb_component  integer      NOT NULL,
  datumhor      varchar(31),
  datumver      varchar(31),
  ondate        timestamp(0) NOT NULL,
  offdate       timestamp(0) NOT NULL,
  lddate        timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_sensor_pk PRIMARY KEY (sta, net, ondate, sensor_nb),
  CONSTRAINT station_sensor_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate),
  CONSTRAINT station_sensor_sensor_fk FOREIGN KEY (sensor_id)
    REFERENCES Sensor (sensor_id)
);

-- next_hard_* name the item the component feeds; they are written before
-- that item exists, so they are not foreign keys.
CREATE TABLE Station_Sensor_Component (
  sta                 varchar(6)   NOT NULL,
  net                 varchar(8)   NOT NULL,
  sensor_nb           integer      NOT NULL,
  component_nb        integer      NOT NULL,
  next_hard_type      char(1)      NOT NULL,
  next_hard_nb        integer      NOT NULL,
  next_hard_pchannel  integer      NOT NULL,
  azimuth             real         NOT NULL,
  dip                 real         NOT NULL,
  ondate              timestamp(0) NOT NULL,
  offdate             timestamp(0) NOT NULL,
  lddate              timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_sensor_component_pk PRIMARY KEY (sta, net, ondate, sensor_nb, component_nb),
  CONSTRAINT station_sensor_component_station_sensor_fk FOREIGN KEY (sta, net, ondate, sensor_nb)
    REFERENCES Station_Sensor (sta, net, ondate, sensor_nb)
);
CREATE INDEX station_sensor_component_next_ix
  ON Station_Sensor_Component (sta, net, ondate, next_hard_type, next_hard_nb, next_hard_pchannel);

CREATE TABLE Station_Filamp (
  sta          varchar(6)   NOT NULL,
  net          varchar(8)   NOT NULL,
  filamp_nb    integer      NOT NULL,
  filamp_id    integer      NOT NULL,
  nb_pchannel  integer      NOT NULL,
  ondate       timestamp(0) NOT NULL,
  offdate      timestamp(0) NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_filamp_pk PRIMARY KEY (sta, net, ondate, filamp_nb),
  CONSTRAINT station_filamp_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate),
  CONSTRAINT station_filamp_filamp_fk FOREIGN KEY (filamp_id)
    REFERENCES Filamp (filamp_id)
);

CREATE TABLE Station_Filamp_PChannel (
  sta                 varchar(6)   NOT NULL,
  net                 varchar(8)   NOT NULL,
  filamp_nb           integer      NOT NULL,
  pchannel_nb         integer      NOT NULL,
  next_hard_type      char(1)      NOT NULL,
  next_hard_nb        integer      NOT NULL,
  next_hard_pchannel  integer      NOT NULL,
  ondate              timestamp(0) NOT NULL,
  offdate             timestamp(0) NOT NULL,
  lddate              timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_filamp_pchannel_pk PRIMARY KEY (sta, net, ondate, filamp_nb, pchannel_nb),
  CONSTRAINT station_filamp_pchannel_station_filamp_fk FOREIGN KEY (sta, net, ondate, filamp_nb)
    REFERENCES Station_Filamp (sta, net, ondate, filamp_nb)
);
CREATE INDEX station_filamp_pchannel_next_ix
  ON Station_Filamp_PChannel (sta, net, ondate, next_hard_type, next_hard_nb, next_hard_pchannel);

-- Digitizers are recorded by serial number only; there is no digitizer table.
CREATE TABLE Station_Digitizer (
  sta              varchar(6)   NOT NULL,
  net              varchar(8)   NOT NULL,
  digi_nb          integer      NOT NULL,
  serial_nb        varchar(31)  NOT NULL,
  nb_pri_pchannel  integer      NOT NULL,
  nb_aux_pchannel  integer      NOT NULL,
  ondate           timestamp(0) NOT NULL,
  offdate          timestamp(0) NOT NULL,
  lddate           timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_digitizer_pk PRIMARY KEY (sta, net, ondate, digi_nb),
  CONSTRAINT station_digitizer_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate)
);

CREATE TABLE Station_Digitizer_PChannel (
  sta            varchar(6)   NOT NULL,
  net            varchar(8)   NOT NULL,
  digi_nb        integer      NOT NULL,
  pchannel_nb    integer      NOT NULL,
  data_nb        integer      NOT NULL,
  data_pchannel  integer      NOT NULL,
  digi_type      varchar(31),
  digi_polarity  varchar(31),
  digi_channel   integer      NOT NULL,
  ondate         timestamp(0) NOT NULL,
  offdate        timestamp(0) NOT NULL,
  lddate         timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_digitizer_pchannel_pk PRIMARY KEY (sta, net, ondate, digi_nb, pchannel_nb),
  CONSTRAINT station_digitizer_pchannel_station_digitizer_fk FOREIGN KEY (sta, net, ondate, digi_nb)
    REFERENCES Station_Digitizer (sta, net, ondate, digi_nb)
);
CREATE INDEX station_digitizer_pchannel_data_ix
  ON Station_Digitizer_PChannel (sta, net, ondate, data_nb, data_pchannel);

CREATE TABLE Station_Datalogger (
  sta          varchar(6)   NOT NULL,
  net          varchar(8)   NOT NULL,
  data_nb      integer      NOT NULL,
  data_id      integer      NOT NULL,
  nb_pchannel  integer      NOT NULL,
  ondate       timestamp(0) NOT NULL,
  offdate      timestamp(0) NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_datalogger_pk PRIMARY KEY (sta, net, ondate, data_nb),
  CONSTRAINT station_datalogger_station_fk FOREIGN KEY (sta, net, ondate)
    REFERENCES Station (sta, net, ondate),
  CONSTRAINT station_datalogger_datalogger_fk FOREIGN KEY (data_id)
    REFERENCES Datalogger (data_id)
);

CREATE TABLE Station_Datalogger_PChannel (
  sta          varchar(6)   NOT NULL,
  net          varchar(8)   NOT NULL,
  data_nb      integer      NOT NULL,
  pchannel_nb  integer      NOT NULL,
  seed_io      varchar(31),
  nb_lchannel  integer      NOT NULL,
  ondate       timestamp(0) NOT NULL,
  offdate      timestamp(0) NOT NULL,
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  CONSTRAINT station_datalogger_pchannel_pk PRIMARY KEY (sta, net, ondate, data_nb, pchannel_nb),
  CONSTRAINT station_datalogger_pchannel_station_datalogger_fk FOREIGN KEY (sta, net, ondate, data_nb)
    REFERENCES Station_Datalogger (sta, net, ondate, data_nb)
);

-- comp_type is 0 when no format matched, so it cannot refer to D_Format.
CREATE TABLE Station_Datalogger_LChannel (
  sta          varchar(6)   NOT NULL,
  net          varchar(8)   NOT NULL,
  data_nb      integer      NOT NULL,
  pchannel_nb  integer      NOT NULL,
  lchannel_nb  integer      NOT NULL,
  seqfil_id    integer      NOT NULL,
  seedchan     varchar(31)  NOT NULL,
  channel      varchar(31)  NOT NULL,
  channelsrc   varchar(31),
  location     varchar(2),
  rgain        real,
  rfrequency   real         NOT NULL,
  samprate     real         NOT NULL,
  clock_drift  real         NOT NULL,
  flags        varchar(31),
  data_format  varchar(31),
  comp_type    integer      NOT NULL,
  unit_signal  integer      NOT NULL,
  unit_calib   integer      NOT NULL,
  block_size   integer      NOT NULL,
  ondate       timestamp(0) NOT NULL,
  offdate      timestamp(0) NOT NULL,
  remark       varchar(80),
  lddate       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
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
);

-- ---------------------------------------------------------------------------
-- Oracle's TO_DATE, as the statement texts call it (the client writes
-- oracle.to_date for it). PostgreSQL's own to_date reads day 0 of a year as
-- 1 January and day 366 of a common year as an error of another wording;
-- this one refuses both, with the texts every backend gives.
CREATE SCHEMA oracle;

CREATE FUNCTION oracle.to_date(date_text text, format text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  f text[];
  year integer;
  days_in_year integer;
  month_days integer;
BEGIN
  IF date_text IS NULL THEN
    RETURN NULL;
  END IF;
  IF format = 'YYYY.DDD' THEN
    f := regexp_match(date_text, '^(\d{4})\.(\d{3})$');
    IF f IS NULL OR f[1]::integer < 1 THEN
      RAISE EXCEPTION 'ORA-01841: date text not understood: "%"', date_text
        USING ERRCODE = 'invalid_datetime_format';
    END IF;
    year := f[1]::integer;
    days_in_year := CASE WHEN (year % 4 = 0 AND year % 100 <> 0) OR year % 400 = 0 THEN 366 ELSE 365 END;
    IF f[2]::integer NOT BETWEEN 1 AND days_in_year THEN
      RAISE EXCEPTION 'ORA-01848: day of year must be between 1 and 365 (366 for leap year)'
        USING ERRCODE = 'datetime_field_overflow';
    END IF;
    RETURN make_date(year, 1, 1) + (f[2]::integer - 1);
  END IF;
  IF format = 'YYYY/MM/DD HH24:MI:SS' THEN
    f := regexp_match(date_text, '^(\d{4})[/-](\d{2})[/-](\d{2})[ T](\d{2}):(\d{2}):(\d{2})$');
    IF f IS NOT NULL AND f[1]::integer >= 1 AND f[2]::integer BETWEEN 1 AND 12 THEN
      month_days := extract(day FROM make_date(f[1]::integer, f[2]::integer, 1) + interval '1 month' - interval '1 day');
      IF f[3]::integer BETWEEN 1 AND month_days AND f[4]::integer <= 23 AND f[5]::integer <= 59
         AND f[6]::integer <= 59 THEN
        RETURN make_timestamp(f[1]::integer, f[2]::integer, f[3]::integer, f[4]::integer, f[5]::integer,
                              f[6]::integer);
      END IF;
    END IF;
    RAISE EXCEPTION 'ORA-01841: date text not understood: "%"', date_text
      USING ERRCODE = 'invalid_datetime_format';
  END IF;
  RAISE EXCEPTION 'ORA-01821: date format not recognized' USING ERRCODE = 'invalid_datetime_format';
END
$$;
