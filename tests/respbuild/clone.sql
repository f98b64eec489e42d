-- Copies the epoch of XX.ABC that starts at @ONDATE@ to station @STA@, for a
-- fixture that then changes one thing in it. The copy installs the hardware
-- whose serial numbers end in -@STA@ (loaded by the test runner), so that no
-- two stations share a sensor, filter-amplifier or datalogger.
insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,ondate,offdate)
 select '@STA@',net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,ondate,offdate from Station where sta='ABC' and ondate='@ONDATE@';
insert into Station_Sensor(sta,net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,datumver,ondate,offdate)
 select '@STA@',net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,datumver,ondate,offdate from Station_Sensor where sta='ABC' and ondate='@ONDATE@';
insert into Station_Sensor_Component(sta,net,sensor_nb,component_nb,next_hard_type,next_hard_nb,next_hard_pchannel,azimuth,dip,ondate,offdate)
 select '@STA@',net,sensor_nb,component_nb,next_hard_type,next_hard_nb,next_hard_pchannel,azimuth,dip,ondate,offdate from Station_Sensor_Component where sta='ABC' and ondate='@ONDATE@';
insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate)
 select '@STA@',net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate from Station_Filamp where sta='ABC' and ondate='@ONDATE@';
insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,next_hard_pchannel,ondate,offdate)
 select '@STA@',net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,next_hard_pchannel,ondate,offdate from Station_Filamp_PChannel where sta='ABC' and ondate='@ONDATE@';
insert into Station_Digitizer(sta,net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate)
 select '@STA@',net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate from Station_Digitizer where sta='ABC' and ondate='@ONDATE@';
insert into Station_Digitizer_PChannel(sta,net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,digi_polarity,digi_channel,ondate,offdate)
 select '@STA@',net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,digi_polarity,digi_channel,ondate,offdate from Station_Digitizer_PChannel where sta='ABC' and ondate='@ONDATE@';
insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate)
 select '@STA@',net,data_nb,data_id,nb_pchannel,ondate,offdate from Station_Datalogger where sta='ABC' and ondate='@ONDATE@';
insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate)
 select '@STA@',net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate from Station_Datalogger_PChannel where sta='ABC' and ondate='@ONDATE@';
insert into Station_Datalogger_LChannel(sta,net,data_nb,pchannel_nb,lchannel_nb,seqfil_id,seedchan,channel,channelsrc,location,rgain,rfrequency,samprate,clock_drift,flags,data_format,comp_type,unit_signal,unit_calib,block_size,ondate,offdate,remark)
 select '@STA@',net,data_nb,pchannel_nb,lchannel_nb,seqfil_id,seedchan,channel,channelsrc,location,rgain,rfrequency,samprate,clock_drift,flags,data_format,comp_type,unit_signal,unit_calib,block_size,ondate,offdate,remark from Station_Datalogger_LChannel where sta='ABC' and ondate='@ONDATE@';
update Station_Sensor set sensor_id=(select u.sensor_id from Sensor s ,Sensor u where s.sensor_id=Station_Sensor.sensor_id
 and u.serial_nb=s.serial_nb||'-@STA@' and u.ondate=s.ondate) where sta='@STA@';
update Station_Filamp set filamp_id=(select u.filamp_id from Filamp s ,Filamp u where s.filamp_id=Station_Filamp.filamp_id
 and u.serial_nb=s.serial_nb||'-@STA@' and u.ondate=s.ondate) where sta='@STA@';
update Station_Datalogger set data_id=(select u.data_id from Datalogger s ,Datalogger u where s.data_id=Station_Datalogger.data_id
 and u.serial_nb=s.serial_nb||'-@STA@' and u.ondate=s.ondate) where sta='@STA@';
