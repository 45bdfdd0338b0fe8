/* Обновление остатков на складе */
/* Одна сумма на склад и партию: update ... from по нескольким удаленным строкам одной строки остатка прибавил бы только одну */
update dm_warehouse
   set quantity = dm_warehouse.quantity + r.quantity
  from dm_warehouse
  inner join (select dm_doc.dm_warehouses_id, dm_transfers.dm_lots_id,
                     sum(case when dm_transfers.retail_item_id is null then 1 else -1 end *
                         dm_transfers.quantity * dm_transfers.measure_factor) quantity
                from deleted
                inner join dm_transfers on dm_transfers.dm_transfers_id = deleted.dm_transfers_id
                inner join dm_doc on dm_doc.dm_doc_id = dm_transfers.dm_doc_id
               where deleted.dm_transfers_id is not null
                 and dm_doc.dm_doc_type_id = 8
               group by dm_doc.dm_warehouses_id, dm_transfers.dm_lots_id) r
          on r.dm_warehouses_id = dm_warehouse.dm_warehouses_id
         and r.dm_lots_id = dm_warehouse.dm_lots_id
