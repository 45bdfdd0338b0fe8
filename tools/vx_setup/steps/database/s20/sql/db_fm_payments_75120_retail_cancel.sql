/* Отмена продажи розничной аптеки*/
update dm_transfers
   set check_num = null, is_acpt_retail = 0, acpt_retail_date = null
  from dm_transfers
  inner join deleted on deleted.dm_transfers_id = dm_transfers.dm_transfers_id
