ALTER PROCEDURE CopyComposition
  @ServId INT,
  @ServPrId int OUTPUT
AS
  DECLARE @CurDate DATETIME, @NewServPrId INT, @SMId INT, @NormId INT, @IsFact VARCHAR(1)
  DECLARE @OldSmId INT, @Qnty NUMERIC(10, 6), @Price NUMERIC(10, 4), @CostId INT, @Note VARCHAR(255)
  DECLARE @SmNormId INT, @CostSum MONEY, @CostGroup INT, @IsActive BIT, @IsDeleted BIT
  SET @CurDate = (SELECT CONVERT(DATETIME, CONVERT(VARCHAR, GETDATE(), 101), 101))
  SELECT TOP 1 @ServPrId = DM_SERVPRICE_ID
    FROM DM_SERVPRICE
   WHERE FM_SERV_ID = @ServId AND CREATION_DATE <= GETDATE() AND IS_FACT = 'N'
   ORDER BY CREATION_DATE DESC
  if (SELECT CREATION_DATE FROM DM_SERVPRICE WHERE DM_SERVPRICE_ID = @ServPrId) <> @CurDate
  BEGIN
    SELECT @NormId = DM_SERVPRICE_NORM_ID, @IsFact = IS_FACT
      FROM DM_SERVPRICE
     WHERE DM_SERVPRICE_ID = @ServPrId
    EXEC up_get_id 'dm_servprice', 1, @NewServPrId OUTPUT
    IF @IsFact = 'N'
      SET @NormId = @NewServPrId
    INSERT DM_SERVPRICE (DM_SERVPRICE_ID, FM_SERV_ID, PRICE, MEDECINS_ID, PRIME_COST, CREATION_DATE, IS_FACT,
                         DM_SERVPRICE_NORM_ID)
      SELECT @NewServPrId, FM_SERV_ID, PRICE, MEDECINS_ID, PRIME_COST, @CurDate, @IsFact, @NormId
        FROM DM_SERVPRICE
       WHERE DM_SERVPRICE_ID = @ServPrId
    DECLARE SM SCROLL CURSOR FOR
      SELECT DM_SERV_MEDS_ID, QUANTITY, PRICE, DM_COSTS_ID, NOTE, DM_SERV_MEDS_NORM_ID, COST_SUM, COST_GROUP,
             IS_ACTIVE, IS_DELETED
        FROM DM_SERV_MEDS
       WHERE DM_SERVPRICE_ID = @ServPrId
    OPEN SM
    FETCH FIRST FROM SM INTO @OldSmId, @Qnty, @Price, @CostId, @Note, @SmNormId, @CostSum, @CostGroup,
                             @IsActive, @IsDeleted
    WHILE @@FETCH_STATUS = 0
    BEGIN
      EXEC up_get_id 'DM_SERV_MEDS', 1, @SMId OUTPUT
      IF @IsFact = 'N'
        SET @SmNormId = @SMId
      INSERT DM_SERV_MEDS (DM_SERV_MEDS_ID, QUANTITY, PRICE, DM_COSTS_ID, NOTE, DM_SERVPRICE_ID, PRICE_TYPE,
                           DM_SERV_MEDS_NORM_ID, COST_SUM, IS_DELETED, IS_ACTIVE, COST_GROUP)
        VALUES (@SMId, @Qnty, @Price, @CostId, @Note, @NewServPrId, 'M',
                @SmNormId, @CostSum, @IsDeleted, @IsActive, @CostGroup)
      FETCH NEXT FROM SM INTO @OldSmId, @Qnty, @Price, @CostId, @Note, @SmNormId, @CostSum, @CostGroup,
                              @IsActive, @IsDeleted
    END
    SET @ServPrId = @NewServPrId
    CLOSE SM
    DEALLOCATE SM
  END
