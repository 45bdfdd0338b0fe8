  update dm_meds_writeoff set quantity_provided=IsNull(ps.cs, 0)
  from dm_meds_writeoff mw,
  (select dm_meds_writeoff_ID, sum(Quantity) as cs
  from dm_meds_writeoff_transfers
  where dm_meds_writeoff_ID in
  (select distinct dm_meds_writeoff_ID from inserted)
  group by dm_meds_writeoff_ID
  ) ps
  where ps.dm_meds_writeoff_ID=mw.dm_meds_writeoff_ID
